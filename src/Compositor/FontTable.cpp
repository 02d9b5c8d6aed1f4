/*
 * Maps font names and text weights to Qt fonts. A font name goes through one small table and falls
 * back to the system family, so a caller gets a usable family name for whatever string a document
 * holds. Interface fonts share one base font, and the keystroke font is that base with only its
 * family swapped.
 */
#include "Compositor/FontTable.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace FontTable {
namespace {

constexpr std::string_view kSystemFamily = "Noto Sans";

// Design names (as the looks and the interface's text styles carry them) and the
// installed family that stands in.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kFamilies{{
    {"SF Mono", "DejaVu Sans Mono"},
    {"SF Pro Display", kSystemFamily},
}};

QString qstring(std::string_view text)
{
    // The view need not end in a null character, so its length is passed along with the pointer.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString family(std::string_view fontName)
{
    // The match is exact and case-sensitive: "SF Mono" gives DejaVu Sans Mono, while "sf mono"
    // falls through to Noto Sans.
    for (const auto& [name, installed] : kFamilies) {
        if (name == fontName) {
            return qstring(installed);
        }
    }
    return qstring(kSystemFamily);
}

QFont::Weight qtWeight(TextStyle::FontWeight weight)
{
    switch (weight) {
    case TextStyle::FontWeight::ultraLight:
        return QFont::ExtraLight;
    case TextStyle::FontWeight::thin:
        return QFont::Thin;
    case TextStyle::FontWeight::light:
        return QFont::Light;
    case TextStyle::FontWeight::regular:
        return QFont::Normal;
    case TextStyle::FontWeight::medium:
        return QFont::Medium;
    case TextStyle::FontWeight::semibold:
        return QFont::DemiBold;
    case TextStyle::FontWeight::bold:
        return QFont::Bold;
    case TextStyle::FontWeight::heavy:
        return QFont::ExtraBold;
    case TextStyle::FontWeight::black:
        return QFont::Black;
    }
    return QFont::Normal;
}

QFont systemFont(double pixelSize, TextStyle::FontWeight weight)
{
    QFont font(qstring(kSystemFamily));
    // QFont refuses pixel sizes of zero or less, so the rounded size is held at 1 or more: 0.3
    // rounds to 0 and becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(qtWeight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont keystrokeFont(double pixelSize)
{
    // DejaVu Sans draws the arrows as well as the key names.
    QFont font = systemFont(pixelSize, TextStyle::FontWeight::medium);
    font.setFamilies(QStringList{QStringLiteral("DejaVu Sans")});
    return font;
}

} // namespace FontTable
