/*
 * Corrects caption text, picks the captions showing at a time, and hashes, writes and reads the
 * caption records. Each record type has one field list, which its hashValue, toJson and fromJson
 * all pass to the shared record helpers, so a field added to the list reaches all three. The lists
 * nest: a track holds captions and a style, and a caption may hold words.
 */
#include "Document/CaptionsTrack.h"

#include "Document/Codec/MathJson.h"
#include "Document/RecordFields.h"

namespace {

// The record is taken as auto& so that one list serves a const word being written or hashed and a
// mutable one being read into. The strings are the JSON keys; renaming one changes the file
// format.
constexpr auto captionWordFields = [](auto& word, auto&& field) {
    field("start", word.start);
    field("duration", word.duration);
    field("text", word.text);
};

constexpr auto captionFields = [](auto& caption, auto&& field) {
    field("id", caption.id);
    field("time", caption.time);
    field("duration", caption.duration);
    field("text", caption.text);
    field("words", caption.words);
};

constexpr auto captionsStyleFields = [](auto& style, auto&& field) {
    field("fontSize", style.fontSize);
    field("fontWeight", style.fontWeight);
    field("color", style.color);
    field("backgroundColor", style.backgroundColor);
    field("position", style.position);
    field("maxWidthFraction", style.maxWidthFraction);
    field("wordHighlight", style.wordHighlight);
    field("highlightColor", style.highlightColor);
};

constexpr auto captionsTrackFields = [](auto& track, auto&& field) {
    field("captions", track.captions);
    field("style", track.style);
};

// The words of a text, split at white space.
std::vector<std::string> wordsOf(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    // Each pass skips a run of white space, then takes the characters up to the next one.
    while (at < text.size()) {
        while (at < text.size() && space(text[at]))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !space(text[end]))
            ++end;
        // White space at the end leaves the last pass with end == at, which must not add an empty
        // word.
        if (end > at)
            words.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

} // namespace

Caption correctedCaption(Caption caption, std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    const auto last = text.find_last_not_of(" \t\n\r\f\v");
    // Text of white space alone finds no first character; substr would throw for that position, so
    // it becomes an empty string here.
    caption.text = first == std::string_view::npos ? std::string() : std::string(text.substr(first, last - first + 1));
    if (!caption.words)
        return caption;
    std::vector<std::string> words = wordsOf(caption.text);
    std::vector<CaptionWord>& timed = *caption.words;
    // Timings are matched by position: "helo world" corrected to "hello world" keeps both, and
    // swapping two words leaves the timings where they were.
    if (words.size() == timed.size()) {
        for (std::size_t i = 0; i < words.size(); ++i)
            timed[i].text = std::move(words[i]);
        return caption;
    }
    timed.clear();
    // A caption at 10 s lasting 3 s with four new words gives each 0.75 s, starting at 10, 10.75,
    // 11.5 and 12.25. With no words left the share is 0 rather than a division by zero, and the
    // list stays present but empty.
    const double share = words.empty() ? 0 : caption.duration.seconds / static_cast<double>(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        timed.push_back({ProjectTime{caption.time.seconds + share * static_cast<double>(i)}, ProjectTime{share}, std::move(words[i])});
    return caption;
}

NormalizedPoint anchor(CaptionPosition position)
{
    switch (position) {
    case CaptionPosition::top: return {0.5, 0.1};
    case CaptionPosition::center: return {0.5, 0.5};
    case CaptionPosition::bottom: return {0.5, 0.88};
    }
    return NormalizedPoint::center;
}

const CaptionsStyle& CaptionsStyle::standard()
{
    // The values go by position, so they must follow the member order of CaptionsStyle.
    static const CaptionsStyle style{44,
                                     TextStyle::FontWeight::semibold,
                                     RGBAColor::white,
                                     {0, 0, 0, 0.72},
                                     CaptionPosition::bottom,
                                     0.82,
                                     true,
                                     {1.0, 0.84, 0.2, 1.0}};
    return style;
}

std::vector<Caption> CaptionsTrack::active(ProjectTime t) const
{
    std::vector<Caption> shown;
    // Looks at every caption, as stored order need not be time order and stopping early could miss
    // one. A caption at 2 s lasting 1.5 s shows at 2 but no longer at 3.5.
    for (const Caption& caption : captions) {
        // Written as two plain comparisons so that a NaN anywhere selects nothing.
        if (caption.time.seconds <= t.seconds && caption.endTime().seconds > t.seconds)
            shown.push_back(caption);
    }
    return shown;
}

std::size_t hashValue(const CaptionWord& word) { return hashRecord(word, captionWordFields); }
std::size_t hashValue(const Caption& caption) { return hashRecord(caption, captionFields); }
std::size_t hashValue(const CaptionsStyle& style) { return hashRecord(style, captionsStyleFields); }
std::size_t hashValue(const CaptionsTrack& track) { return hashRecord(track, captionsTrackFields); }

Json toJson(const CaptionWord& word) { return writeRecord(word, captionWordFields); }
DecodeResult fromJson(const Json& json, CaptionWord& word) { return readRecord(json, word, captionWordFields); }
Json toJson(const Caption& caption) { return writeRecord(caption, captionFields); }
DecodeResult fromJson(const Json& json, Caption& caption) { return readRecord(json, caption, captionFields); }
Json toJson(const CaptionsStyle& style) { return writeRecord(style, captionsStyleFields); }
DecodeResult fromJson(const Json& json, CaptionsStyle& style) { return readRecord(json, style, captionsStyleFields); }
Json toJson(const CaptionsTrack& track) { return writeRecord(track, captionsTrackFields); }
DecodeResult fromJson(const Json& json, CaptionsTrack& track) { return readRecord(json, track, captionsTrackFields); }
