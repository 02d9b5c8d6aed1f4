/*
 * Defines four colour looks as functions from RGB to RGB and writes each one as a .cube lookup
 * table. writeAll makes the folder and asks cubeText for each look's text, which samples the
 * look's grade over an even grid. The three tinted looks shift the channels first, then clamp,
 * apply the tone curve and adjust saturation last.
 */
#include "Resources/BuiltInLooks.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace BuiltInLooks {
namespace {

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// The weights add up to 1, so a grey gives back its own value.
double luma(RGB c)
{
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

// t is not limited to 0 … 1: saturate passes more than 1 to push a colour beyond c.
RGB mix(RGB a, RGB b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

RGB clamped(RGB c)
{
    return {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
}

// A soft S-shaped tone curve: deeper shadows, brighter highlights; 0, 0.5 and 1 stay.
double sCurve(double x, double strength)
{
    x = clamp01(x);
    // At x = 0.25 this is 0.15625, so a strength of 0.2 gives 0.23125.
    const double smooth = x * x * (3 - 2 * x);
    return x + (smooth - x) * strength;
}

RGB toneCurve(RGB c, double strength)
{
    return {sCurve(c.r, strength), sCurve(c.g, strength), sCurve(c.b, strength)};
}

// Moves the colour away from (amount > 0) or towards (amount < 0) its own grey.
RGB saturate(RGB c, double amount)
{
    const double y = luma(c);
    return clamped(mix({y, y, y}, c, 1 + amount));
}

RGB neutral(RGB c)
{
    // Balanced contrast only: greys stay grey.
    return toneCurve(c, 0.15);
}

RGB warm(RGB c)
{
    // White becomes (1.07, 1.01, 0.9) and is clamped to (1, 1, 0.9).
    const RGB balanced = clamped({c.r * 1.06 + 0.01, c.g * 1.01, c.b * 0.9});
    return saturate(toneCurve(balanced, 0.1), 0.05);
}

RGB cinematicCool(RGB c)
{
    // Taken from the incoming colour; the 1 - y terms fade to nothing at white.
    const double y = luma(c);
    // Blue lifted into the shadows, highlights cooled, colour held back a little.
    const RGB lifted{c.r - 0.01 * (1 - y), c.g + 0.012 * (1 - y), c.b + 0.05 * (1 - y)};
    const RGB cooled = clamped({lifted.r * 0.95, lifted.g, lifted.b * 1.04 + 0.01});
    return saturate(toneCurve(cooled, 0.22), -0.15);
}

RGB tealAndOrange(RGB c)
{
    // Squared weights keep the midtones nearly neutral: at y = 0.5 both are 0.25, so red gains
    // 0.005 and blue loses 0.005.
    const double y = luma(c);
    // Shadows pulled towards teal, highlights towards orange, colour pushed up.
    const double shadows = (1 - y) * (1 - y);
    const double highlights = y * y;
    const RGB split{c.r - 0.06 * shadows + 0.08 * highlights, c.g + 0.03 * shadows + 0.02 * highlights,
                    c.b + 0.06 * shadows - 0.08 * highlights};
    return saturate(toneCurve(clamped(split), 0.2), 0.12);
}

} // namespace

const std::array<Look, 4>& looks()
{
    static const std::array<Look, 4> all{{
        {"Cinematic Cool", cinematicCool},
        {"Neutral", neutral},
        {"Teal & Orange", tealAndOrange},
        {"Warm", warm},
    }};
    return all;
}

// Needs a size of at least 2, since the grid step divides by size - 1.
std::string cubeText(const Look& look, int size)
{
    std::string text = fmt::format("TITLE \"{}\"\nLUT_3D_SIZE {}\n", look.name, size);
    // 27 bytes a line: three numbers of 8 characters, two spaces and a newline. The cast comes
    // first so the product is computed as size_t.
    text.reserve(text.size() + std::size_t(size) * size * size * 27);
    const double last = size - 1;
    // Red changes fastest and blue slowest, the order the .cube format prescribes.
    for (int b = 0; b < size; ++b) {
        for (int g = 0; g < size; ++g) {
            for (int r = 0; r < size; ++r) {
                // With size 3 the samples are 0, 0.5 and 1. Clamping also keeps each number at 8
                // characters.
                const RGB out = clamped(look.grade({r / last, g / last, b / last}));
                fmt::format_to(std::back_inserter(text), "{:.6f} {:.6f} {:.6f}\n", out.r, out.g, out.b);
            }
        }
    }
    return text;
}

Result<void, std::string> writeAll(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return fail(fmt::format("Could not make {}: {}", folder.string(), error.message()));
    for (const Look& look : looks()) {
        const fs::path file = folder / (std::string(look.name) + ".cube");
        const std::string text = cubeText(look);
        // Binary mode keeps the newlines as they are on every platform.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffer, so the check below also sees a late write error as well as a
        // failed open.
        out.close();
        if (!out)
            return fail(fmt::format("Could not write {}", file.string()));
    }
    return {};
}

} // namespace BuiltInLooks
