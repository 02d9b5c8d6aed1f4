/*
 * Builds a QFont from a text style and a design in two lookups: the style gives a pixel size and a
 * default weight, the design gives a name that FontTable turns into a font family. Nothing is kept
 * between calls here, so each call assembles its own font.
 */
#include "UI/Design/SystemFont.h"

#include "Compositor/FontTable.h"

namespace {

struct RoleMetrics {
    int pixelSize;
    QFont::Weight weight;
};

RoleMetrics metrics(TextRole role)
{
    switch (role) {
    case TextRole::largeTitle: return {26, QFont::Normal};
    case TextRole::title: return {22, QFont::Normal};
    case TextRole::title2: return {17, QFont::Normal};
    case TextRole::title3: return {15, QFont::Normal};
    case TextRole::headline: return {13, QFont::DemiBold};
    case TextRole::subheadline: return {11, QFont::Normal};
    case TextRole::body: return {13, QFont::Normal};
    case TextRole::callout: return {12, QFont::Normal};
    case TextRole::footnote: return {10, QFont::Normal};
    case TextRole::caption: return {10, QFont::Normal};
    case TextRole::caption2: return {10, QFont::Normal};
    }
    // Reached only by a value outside the enumerators; it falls back to the metrics of body.
    return {13, QFont::Normal};
}

std::string_view designName(FontDesign design)
{
    switch (design) {
    case FontDesign::standard: return "SF Pro Text";
    case FontDesign::rounded: return "SF Pro Rounded";
    case FontDesign::monospaced: return "SF Mono";
    }
    return "SF Pro Text";
}

} // namespace

QFont systemFont(TextRole role, FontDesign design, std::optional<QFont::Weight> weight)
{
    const RoleMetrics role_ = metrics(role);
    QFont font(FontTable::family(designName(design)));
    font.setPixelSize(role_.pixelSize);
    font.setWeight(weight.value_or(role_.weight));
    // The hint steers Qt's substitution towards a fixed-pitch face when the family can't be
    // matched.
    if (design == FontDesign::monospaced)
        font.setStyleHint(QFont::Monospace);
    return font;
}
