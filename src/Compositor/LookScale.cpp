/*
 * Works out how much a canvas enlarges or reduces its content, and applies those factors to a
 * clip's pixel sizes. lookScalesFor calls lookScaleFor once per kind of size, and scaledLook
 * multiplies the matching fields of its own copy of the clip. The factors accumulate, so a clip
 * should pass through scaledLook once per canvas.
 */
#include "Compositor/LookScale.h"

#include "Document/Clip.h"

#include <algorithm>
#include <variant>

double lookScaleFor(QSizeF canvas, QSizeF content)
{
    if (!(canvas.width() > 0 && canvas.height() > 0 && content.width() > 0 && content.height() > 0))
        return 1;
    // The tighter side decides, so the content fits whole: 1000 x 1000 on 1920 x 1080 gives
    // min(1.92, 1.08) = 1.08.
    return std::min(canvas.width() / content.width(), canvas.height() / content.height());
}

LookScales lookScalesFor(QSizeF canvas, QSizeF projectCanvas, QSizeF recording)
{
    const bool hasProjectCanvas = projectCanvas.width() > 0 && projectCanvas.height() > 0;
    return {lookScaleFor(canvas, recording), lookScaleFor(canvas, hasProjectCanvas ? projectCanvas : recording)};
}

Clip scaledLook(Clip clip, LookScales scales)
{
    if (const double factor = scales.recording; factor != 1) {
        FrameStyle& frame = clip.frame;
        frame.cornerRadius *= factor;
        frame.innerBorderWidth *= factor;
        // Offsets scale with the radius, so each shadow keeps its direction and its softness
        // relative to its distance.
        for (ShadowStyle* shadow : {&frame.shadow, &clip.camera.shadow}) {
            shadow->radius *= factor;
            shadow->offsetX *= factor;
            shadow->offsetY *= factor;
        }
        clip.camera.borderWidth *= factor;
        if (auto* extension = std::get_if<BackgroundStyle::BlurredExtension>(&clip.background.value))
            extension->blurRadius *= factor;
        clip.depthOfField.blurRadius *= factor;
    }
    if (const double factor = scales.canvas; factor != 1) {
        clip.cursor.scale *= factor;
        clip.cursor.clickRipple.maxRadius *= factor;
        clip.cursor.clickRipple.thickness *= factor;
        clip.cursor.spotlight.radius *= factor;
    }
    return clip;
}
