#include "Compositor/LookScale.h"

#include <algorithm>
#include <variant>

double lookScaleFor(QSizeF canvas, QSizeF recording)
{
    if (!(canvas.width() > 0 && canvas.height() > 0 && recording.width() > 0 && recording.height() > 0))
        return 1;
    return std::min(canvas.width() / recording.width(), canvas.height() / recording.height());
}

Clip scaledLook(Clip clip, double factor)
{
    if (factor == 1)
        return clip;
    FrameStyle& frame = clip.frame;
    frame.cornerRadius *= factor;
    frame.innerBorderWidth *= factor;
    for (ShadowStyle* shadow : {&frame.shadow, &clip.camera.shadow}) {
        shadow->radius *= factor;
        shadow->offsetX *= factor;
        shadow->offsetY *= factor;
    }
    clip.camera.borderWidth *= factor;
    if (auto* extension = std::get_if<BackgroundStyle::BlurredExtension>(&clip.background.value))
        extension->blurRadius *= factor;
    clip.cursor.scale *= factor;
    clip.cursor.clickRipple.maxRadius *= factor;
    clip.cursor.clickRipple.thickness *= factor;
    clip.cursor.spotlight.radius *= factor;
    clip.depthOfField.blurRadius *= factor;
    return clip;
}
