/*
 * Hashes a chrome style and converts it to and from JSON. The variant's index ties the parts
 * together: it goes into the hash and picks the case name when writing, while reading compares
 * that name and fills the matching alternative. A new alternative needs its name at the same place
 * in kChromeCaseNames and a branch in each function; without one, the visitors would treat it like
 * None and drop its fields.
 */
#include "Document/ChromeStyle.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

#include <array>
#include <string_view>
#include <type_traits>

namespace {

// In the order of the variant's alternatives.
constexpr std::array<std::string_view, 4> kChromeCaseNames{"none", "macOSWindow", "browser", "mobile"};

using None = ChromeStyle::None;
using MacOSWindow = ChromeStyle::MacOSWindow;
using Browser = ChromeStyle::Browser;
using Mobile = ChromeStyle::Mobile;

} // namespace

std::size_t hashValue(const ChromeStyle& chrome)
{
    const std::size_t payload = std::visit(
        [](const auto& c) -> std::size_t {
            using Case = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<Case, MacOSWindow>)
                return hashFields(c.title, c.theme);
            else if constexpr (std::is_same_v<Case, Browser>)
                return hashFields(c.theme, c.urlText);
            else if constexpr (std::is_same_v<Case, Mobile>)
                return hashFields(c.device);
            else
                return 0;
        },
        chrome.value);
    // The index is mixed in because the payload alone does not tell which alternative it came
    // from.
    return hashFields(chrome.value.index(), payload);
}

Json toJson(const ChromeStyle& chrome)
{
    JsonObjectWriter out;
    std::visit(
        [&](const auto& c) {
            using Case = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<Case, MacOSWindow>) {
                out.write("title", c.title);
                out.write("theme", c.theme);
            } else if constexpr (std::is_same_v<Case, Browser>) {
                out.write("theme", c.theme);
                out.write("urlText", c.urlText);
            } else if constexpr (std::is_same_v<Case, Mobile>) {
                out.write("device", c.device);
            }
        },
        chrome.value);
    return writeCase(kChromeCaseNames[chrome.value.index()], out.take());
}

DecodeResult fromJson(const Json& json, ChromeStyle& chrome)
{
    const auto found = readCase(json, kChromeCaseNames);
    if (!found)
        return fail(found.error());
    JsonObjectReader in(*found->payload);
    // Filled apart from `chrome`, which is assigned only after finish() succeeds, so a failed read
    // leaves the caller's value as it was. "none" needs no branch: a default-constructed variant
    // already holds its first alternative.
    ChromeStyle read;
    if (found->name == "macOSWindow") {
        MacOSWindow window;
        in.required("title", window.title);
        in.required("theme", window.theme);
        read.value = std::move(window);
    } else if (found->name == "browser") {
        Browser browser;
        in.required("theme", browser.theme);
        in.optional("urlText", browser.urlText);
        read.value = std::move(browser);
    } else if (found->name == "mobile") {
        Mobile mobile;
        in.required("device", mobile.device);
        read.value = mobile;
    }
    // The reads above are not checked one by one; finish() gives their outcome, and the case name
    // is added to the error.
    if (auto result = in.finish(); !result)
        return fail(std::move(result.error().nestedIn(found->name)));
    chrome = std::move(read);
    return {};
}
