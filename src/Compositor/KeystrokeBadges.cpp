/*
 * Turns recent key presses into small text badges stacked upward from near the bottom of the
 * canvas. KeptBadges::draw walks the event track, keeps the presses young enough to show, asks
 * label for each one's text and takes the painted badge from its cache, calling badge when the
 * label and scale are new. Age sets the opacity at blending time, so a fading badge needs no
 * repainting. The free draw follows the same path with a cache that lasts for a single call.
 */
#include "Compositor/KeystrokeBadges.h"

#include "Compositor/FontTable.h"
#include "Compositor/SpritePainting.h"
#include "Math/Hashing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace KeystrokeBadges {
namespace {

constexpr double kShowSeconds = 1.5;
// Full opacity lasts this long; the fade in draw then divides by 0.6, the rest of kShowSeconds
// (1.5 - 0.9), so changing either constant means changing that divisor too.
constexpr double kSolidSeconds = 0.9;
constexpr std::size_t kMaxBadges = 3;

// Keys that show without a modifier held.
constexpr std::array<std::int64_t, 9> kNamedKeys{36, 48, 49, 51, 53, 123, 124, 125, 126};

std::optional<std::string_view> keyName(std::int64_t code)
{
    static constexpr std::array<std::pair<std::int64_t, std::string_view>, 36> kNames{{
        {0, "A"},    {1, "S"},   {2, "D"},  {3, "F"},  {4, "H"},  {5, "G"},   {6, "Z"},   {7, "X"},  {8, "C"},
        {9, "V"},    {11, "B"},  {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"},  {16, "Y"},  {17, "T"}, {31, "O"},
        {32, "U"},   {34, "I"},  {35, "P"}, {36, "Enter"}, {37, "L"}, {38, "J"},  {40, "K"},  {45, "N"}, {46, "M"},
        {48, "Tab"},   {49, "Space"}, {51, "Backspace"}, {53, "Esc"}, {123, "←"}, {124, "→"}, {125, "↓"}, {126, "↑"}, {-1, ""},
    }};
    for (const auto& [key, name] : kNames) {
        // The -1 entry fills the last slot of the array; the sign check keeps a key code of -1
        // from matching it and returning an empty name.
        if (key == code && key >= 0) {
            return name;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> label(std::int64_t keyCode, std::string_view characters, std::int64_t modifiers)
{
    if (keyCode >= 55 && keyCode <= 59) {
        return std::nullopt;
    }
    const bool control = modifiers & InputEvent::control;
    const bool option = modifiers & InputEvent::option;
    const bool shift = modifiers & InputEvent::shift;
    const bool command = modifiers & InputEvent::command;
    const bool named = std::find(kNamedKeys.begin(), kNamedKeys.end(), keyCode) != kNamedKeys.end();
    // Shift alone does not qualify a key, since it is part of ordinary typing: Shift with A gives
    // nothing, while Shift with Tab passes as a named key and reads "Shift+Tab".
    if (!command && !control && !option && !named) {
        return std::nullopt;
    }
    std::string text;
    // This desktop's names for the held keys; the command bit is the Super key here.
    if (control) {
        text += "Ctrl+";
    }
    if (option) {
        text += "Alt+";
    }
    if (shift) {
        text += "Shift+";
    }
    if (command) {
        text += "Super+";
    }
    // The table comes before the typed characters, so a listed key reads the same whatever text
    // the event carries. Code 1 with Shift and Super held gives "Shift+Super+S"; an unlisted code
    // 200 without characters, with Ctrl held, gives "Ctrl+?200".
    if (const auto name = keyName(keyCode)) {
        text += *name;
    } else if (!characters.empty()) {
        text += QString::fromUtf8(characters.data(), static_cast<qsizetype>(characters.size())).toUpper().toStdString();
    } else {
        text += "?" + std::to_string(keyCode);
    }
    return text;
}

Image badge(const std::string& text, double scale)
{
    const QFont font = FontTable::keystrokeFont(28);
    const QString string = QString::fromStdString(text);
    const QSizeF measured = QFontMetricsF(font).size(Qt::TextSingleLine, string);
    // Room for 16 pixels on the left and right and 8 above and below, matching the text's origin
    // at (16, 8).
    const double width = measured.width() + 32;
    const double height = measured.height() + 16;
    Image image = Image::transparent(
        QSize(SpritePainting::pixelSide(width * scale), SpritePainting::pixelSide(height * scale)));
    if (image.isNull()) {
        return image;
    }
    QPainter painter(&image.qimage());
    // With the painter scaled, the box, padding and font below stay in full-size units;
    // multiplying them by scale as well would apply it twice.
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(0, 0, width, height), 8, 8);
    painter.fillPath(box, SpritePainting::qcolor(0.1, 0.1, 0.12, 0.85));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(16, 8, measured.width(), measured.height()), Qt::AlignLeft | Qt::AlignTop, string);
    return image;
}

std::size_t KeptBadges::KeyHash::operator()(const Key& key) const
{
    return hashFields(key.label, key.scale);
}

void KeptBadges::draw(Image& canvas, QSizeF canvasSize, const EventTrack& events, double seconds, double scale)
{
    std::vector<std::pair<std::string, double>> shown;
    for (const InputEvent& event : events.events) {
        const auto* key = std::get_if<InputEvent::KeyDown>(&event.value);
        if (!key) {
            continue;
        }
        const double age = seconds - key->time.seconds;
        // Written as a negated range so that a NaN age is skipped too, along with presses still to
        // come.
        if (!(age >= 0 && age < kShowSeconds)) {
            continue;
        }
        if (auto text = label(key->keyCode, key->characters, key->modifiers)) {
            shown.emplace_back(std::move(*text), age);
            if (shown.size() == kMaxBadges) {
                break;
            }
        }
    }
    double bottom = canvasSize.height() - 60 * scale;  // the oldest badge's bottom edge, top-left
    for (const auto& [text, age] : shown) {
        // At an age of 1.2 s this is 1 - 0.3 / 0.6 = 0.5.
        const double alpha = age < kSolidSeconds ? 1.0 : std::max(1 - (age - kSolidSeconds) / 0.6, 0.0);
        const std::optional<Image> image = cache_.findOrMake(Key{text, scale}, [&] { return badge(text, scale); });
        if (!image) {
            continue;
        }
        SpritePainting::drawAt(canvas, *image,
                               QPointF((canvasSize.width() - image->width()) / 2, bottom - image->height()),
                               static_cast<float>(alpha));
        // The image's height already includes the scale, so just the gap is multiplied. At scale 1
        // on a canvas 1080 high, a badge 50 high spans 970 to 1020 and the next one ends at 962.
        bottom -= image->height() + 8 * scale;
    }
}

void draw(Image& canvas, QSizeF canvasSize, const EventTrack& events, double seconds, double scale)
{
    KeptBadges().draw(canvas, canvasSize, events, seconds, scale);
}

} // namespace KeystrokeBadges
