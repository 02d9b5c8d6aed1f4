/*
 * Hashes input events and moves them to and from JSON, without code for each single case. The
 * variant supplies the list of cases, and each case's fields() supplies its labels and values, so
 * writing, hashing and both readers follow from the same lists. A name is turned into a case by
 * its position in kEventCaseNames, which equals the variant index. fromJson decodes a parsed value
 * and reports what is wrong; pullValue reads straight from the text and only returns false.
 */
#include "Document/Recording/InputEvent.h"

#include "Document/Codec/JsonCodec.h"
#include "Document/Codec/JsonPull.h"
#include "Document/Codec/MathJson.h"
#include "Math/Hashing.h"

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>

namespace {

// Expands to one name per alternative in variant order, which keeps name positions and variant
// indices equal.
template <std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> caseNames(std::index_sequence<I...>)
{
    return {std::variant_alternative_t<I, InputEvent::Case>::name...};
}

constexpr auto kEventCaseNames = caseNames(std::make_index_sequence<std::variant_size_v<InputEvent::Case>>());

// Default-constructs the alternative with the given index.
template <std::size_t I = 0>
InputEvent::Case caseAt(std::size_t index)
{
    // The index is known only at run time, so the recursion compares it with one alternative after
    // another. The last is not compared: an index past the end would give a KeyUp, so callers look
    // the name up first.
    if constexpr (I + 1 < std::variant_size_v<InputEvent::Case>) {
        if (index != I)
            return caseAt<I + 1>(index);
    }
    return std::variant_alternative_t<I, InputEvent::Case>{};
}

} // namespace

ProjectTime InputEvent::time() const
{
    // Compiles only while every case has a `time` member.
    return std::visit([](const auto& e) { return e.time; }, value);
}

bool InputEvent::isClick() const
{
    return std::holds_alternative<LeftMouseDown>(value) || std::holds_alternative<RightMouseDown>(value) ||
           std::holds_alternative<OtherMouseDown>(value);
}

std::string_view InputEvent::caseName() const
{
    return kEventCaseNames[value.index()];
}

std::size_t hashValue(const InputEvent& event)
{
    // The index goes in first so that cases with equal fields, such as a LeftMouseDown and a
    // LeftMouseUp at the same place and time, start from different seeds.
    std::size_t seed = hashValue(event.value.index());
    const auto hashField = [&](std::string_view, const auto& field) {
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, ProjectTime>)
            hashCombine(seed, hashValue(field.seconds));
        else
            hashCombine(seed, hashValue(field));
    };
    std::visit([&](const auto& e) { e.fields(e, hashField); }, event.value);
    return seed;
}

Json toJson(const InputEvent& event)
{
    JsonObjectWriter out;
    std::visit([&](const auto& e) { e.fields(e, [&](std::string_view key, const auto& field) { out.write(key, field); }); },
               event.value);
    return writeCase(event.caseName(), out.take());
}

DecodeResult fromJson(const Json& json, InputEvent& event)
{
    const Result<JsonCase, CodecError> found = readCase(json, kEventCaseNames);
    if (!found)
        return fail(found.error());
    const auto index = static_cast<std::size_t>(std::find(kEventCaseNames.begin(), kEventCaseNames.end(), found->name) -
                                                kEventCaseNames.begin());
    // Decoded into a fresh value, so that a failure leaves `event` as it was.
    InputEvent::Case value = caseAt(index);
    JsonObjectReader in(*found->payload);
    std::visit([&](auto& e) { e.fields(e, [&](std::string_view key, auto& field) { in.required(key, field); }); }, value);
    if (DecodeResult read = in.finish(); !read) {
        CodecError error = std::move(read.error());
        // Adds the case name to the error, so that it tells in which case the field failed.
        return fail(std::move(error.nestedIn(found->name)));
    }
    event.value = std::move(value);
    return {};
}

bool pullValue(JsonPull& pull, InputEvent& event)
{
    std::optional<InputEvent::Case> found;
    const bool read = pullMembers(pull, [&](const std::string& key) {
        const auto name = std::find(kEventCaseNames.begin(), kEventCaseNames.end(), key);
        // A key that names no case is skipped; the event may still follow.
        if (name == kEventCaseNames.end())
            return pullSkip(pull);
        if (found)
            return false;  // two cases: the general decoder says so
        InputEvent::Case value = caseAt(static_cast<std::size_t>(name - kEventCaseNames.begin()));
        pull.next();
        const bool complete = std::visit(
            [&](auto& e) {
                // `all` collects one bit per field of this case: five for a Scroll, giving 31, and
                // two for a KeyUp, giving 3.
                unsigned seen = 0, all = 0, bit = 1;
                e.fields(e, [&](std::string_view, auto&) { all |= bit; bit <<= 1; });
                const bool members = pullMembers(pull, [&](const std::string& field) {
                    bool matched = false, ok = true;
                    // Each member walks the field list from the start again, so the bit must
                    // return to 1 to match the positions counted above.
                    bit = 1;
                    e.fields(e, [&](std::string_view label, auto& slot) {
                        // The walk over the fields cannot stop early; `matched` keeps later fields
                        // from being read once the label is found.
                        if (!matched && label == field) {
                            matched = true;
                            seen |= bit;
                            pull.next();
                            ok = pullValue(pull, slot);
                        }
                        bit <<= 1;
                    });
                    return matched ? ok : pullSkip(pull);
                });
                // Members may come in any order, but a missing one leaves its bit unset and the
                // event is refused.
                return members && seen == all;
            },
            value);
        if (!complete)
            return false;
        found = std::move(value);
        return true;
    });
    // An object without a known case, such as an empty one, is read without error but leaves
    // `found` empty. `event` is assigned only after this test.
    if (!read || !found)
        return false;
    event.value = std::move(*found);
    return true;
}
