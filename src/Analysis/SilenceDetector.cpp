/*
 * Finds silences from 50 ms sound levels and filler words from a transcript, both as regions timed
 * in seconds of the file. The public searches copy their inputs into pool tasks; these read the
 * levels or transcribe, then pass the data to static functions that do the matching without
 * touching a file. detect() joins both paths for one clip: silence among the tracks that are
 * heard, then filler words cut to the clip's range, then one sort. An error at any step ends the
 * search and is returned in place of regions.
 */
#include "Analysis/SilenceDetector.h"

#include "Analysis/LocalWhisper.h"
#include "Document/CaptionsTrack.h"
#include "Math/Hashing.h"
#include "Platform/Media/MediaReader.h"

#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// This and kSilenceWindowSeconds describe the same window (2205 / 44100 = 0.05) and must change
// together, or region times drift away from the sound.
constexpr std::size_t kSilenceWindowFrames = 2205;   // 50 ms at 44.1 kHz
constexpr double kSilenceWindowSeconds = 0.05;

using SilentRegion = SilenceDetector::SilentRegion;

SilentRegion region(double start, double end, SilenceDetector::RegionType type)
{
    // Ids are random, so two searches of the same file give regions that never compare equal, even
    // with the same times.
    return {Uuid::random(), ProjectTime{start}, ProjectTime{end}, std::move(type)};
}

// Lower case, then Unicode punctuation trimmed from both ends; inner punctuation and
// white space stay.
std::string normalized(const QString& word)
{
    // Whole code points, so punctuation outside the basic plane is tested as one character and not
    // as two surrogates. A word made only of punctuation ends up empty and matches no filler.
    const std::u32string scalars = word.toLower().toStdU32String();
    auto first = scalars.begin();
    auto last = scalars.end();
    while (first != last && QChar::isPunct(*first))
        ++first;
    while (last != first && QChar::isPunct(*(last - 1)))
        --last;
    return QString::fromStdU32String(std::u32string(first, last)).toStdString();
}

std::string normalized(const std::string& word)
{
    return normalized(QString::fromStdString(word));
}

bool isSilence(const SilentRegion& region)
{
    return std::holds_alternative<SilenceDetector::Silence>(region.type);
}

}  // namespace

std::string SilenceDetector::label(const RegionType& type)
{
    if (const auto* filler = std::get_if<FillerWord>(&type))
        return "\"" + filler->text + "\"";
    return "Silence";
}

const std::unordered_set<std::string>& SilenceDetector::fillerPatterns()
{
    // Built on the first call and shared by all threads after that. Entries must be lower case
    // with no outer punctuation, because they are looked up with the output of normalized(). A
    // phrase of three words would match only a caption without word times, since fillerRegions()
    // joins two words at most.
    static const std::unordered_set<std::string> patterns{
        "um", "uh", "uhh", "umm", "hmm", "hm", "like", "you know", "i mean", "sort of", "kind of",
        "actually", "basically", "literally", "right", "so", "well", "okay",
    };
    return patterns;
}

const std::unordered_set<std::string>& SilenceDetector::singleWordFillers()
{
    // The one-word entries of fillerPatterns(). A filler added to only one of the two sets is
    // found either only in captions with word times or only in those without.
    static const std::unordered_set<std::string> fillers{
        "um", "uh", "uhh", "umm", "hmm", "hm", "like", "right", "so", "well", "okay", "actually", "basically", "literally",
    };
    return fillers;
}

SilenceDetector::SilenceDetector(LocalWhisper& whisper) : whisper_(whisper) {}

std::vector<SilentRegion> SilenceDetector::silentRegions(const std::vector<double>& levels, double threshold,
                                                         double minDuration)
{
    std::vector<SilentRegion> regions;
    const std::size_t n = levels.size();
    std::size_t i = 0;
    while (i < n) {
        // Written as a negation so that a level that is not a number counts as sound and ends a
        // run.
        if (!(levels[i] < threshold)) {
            ++i;
            continue;
        }
        // `j` stops one past the run: quiet windows 2 to 5 give i = 2 and j = 6, so the region is
        // 0.10 to 0.30 s.
        std::size_t j = i + 1;
        while (j < n && levels[j] < threshold)
            ++j;
        const double start = static_cast<double>(i) * kSilenceWindowSeconds;
        const double end = static_cast<double>(j) * kSilenceWindowSeconds;
        if (end - start >= minDuration)
            regions.push_back(region(start, end, Silence{}));
        // Window `j` is already known to be loud, or is past the end, so the scan resumes after
        // it.
        i = j + 1;
    }
    return regions;
}

std::vector<SilentRegion> SilenceDetector::fillerRegions(const CaptionsTrack& track)
{
    std::vector<SilentRegion> regions;
    const auto& singles = singleWordFillers();
    const auto& patterns = fillerPatterns();
    for (const Caption& caption : track.captions) {
        if (!caption.words) {
            // White space goes first, because normalized() stops trimming punctuation at the first
            // space it meets.
            const std::string text = normalized(QString::fromStdString(caption.text).trimmed());
            // Without word times a filler inside a sentence cannot be placed, so the caption
            // counts only when its whole text is a filler, and the region then spans the whole
            // caption.
            if (patterns.contains(text))
                regions.push_back(region(caption.time.seconds, (caption.time + caption.duration).seconds,
                                         FillerWord{text}));
            continue;
        }
        const std::vector<CaptionWord>& words = *caption.words;
        std::vector<std::string> texts;
        for (const CaptionWord& word : words) {
            texts.push_back(normalized(word.text));
            if (singles.contains(texts.back()))
                regions.push_back(region(word.start.seconds, (word.start + word.duration).seconds,
                                         FillerWord{texts.back()}));
        }
        // `k + 1 < size` also holds for an empty word list, where `size - 1` would wrap round.
        // "You" followed by "know," is looked up as "you know" and spans both words. Pairs come
        // after all the single words of the caption, so the result is not in time order yet.
        for (std::size_t k = 0; k + 1 < words.size(); ++k) {
            const std::string pair = texts[k] + " " + texts[k + 1];
            if (patterns.contains(pair))
                regions.push_back(region(words[k].start.seconds, (words[k + 1].start + words[k + 1].duration).seconds,
                                         FillerWord{pair}));
        }
    }
    return regions;
}

namespace {

using Regions = Result<std::vector<SilentRegion>, AudioAnalysisError>;

Regions silenceIn(const std::filesystem::path& file, double threshold, double minDuration)
{
    auto levels = windowLevels(file, 0, kSilenceWindowFrames, kSilenceWindowFrames);
    if (!levels)
        return fail(levels.error());
    return SilenceDetector::silentRegions(*levels, threshold, minDuration);
}

Regions heardSilenceIn(const SilenceDetector::HeardSound& sound, double threshold, double minDuration)
{
    using Code = AudioAnalysisError::Code;
    // Tested before the file is touched, so a muted clip reports nothingHeard even when its file
    // is gone.
    if (sound.muted)
        return fail(AudioAnalysisError{Code::nothingHeard, "its row is muted"});
    // The overload with an error code does not throw; a path that cannot be examined is reported
    // as missing.
    std::error_code fsError;
    if (!std::filesystem::exists(sound.file, fsError))
        return fail(AudioAnalysisError{Code::missingFile, sound.file.string()});
    // The inner block destroys this reader before loudestTrackLevels() goes to the same file.
    AudioTrackRoles roles;
    {
        const auto reader = MediaReader::open(sound.file);
        if (!reader)
            return fail(AudioAnalysisError{Code::unreadable, reader.error().description()});
        roles = audioTrackRoles((*reader)->tracks());
    }
    if (!roles.systemAudio && !roles.microphone && roles.further.empty())
        return fail(AudioAnalysisError{Code::noAudioTrack, sound.file.string() + ": no audio track"});
    const std::vector<HeardTrack> tracks = SilenceDetector::heardTracks(sound, roles);
    if (tracks.empty())
        return fail(AudioAnalysisError{Code::nothingHeard, "its volume is 0"});
    auto heard = loudestTrackLevels(sound.file, tracks, kSilenceWindowFrames, sound.from, sound.to);
    if (!heard)
        return fail(heard.error());
    // A negative in point counts as 0 here, so that the first window is not placed before the
    // start of the file.
    return SilenceDetector::silentRegionsFrom(heard->levels, threshold, minDuration, std::max(sound.from, 0.0),
                                              heard->end);
}

Regions fillersIn(LocalWhisper& whisper, const std::filesystem::path& file)
{
    auto track = whisper.transcribeNow(file, std::nullopt);
    if (!track)
        return fail(AudioAnalysisError{AudioAnalysisError::Code::transcriptionFailed, track.error().message()});
    return SilenceDetector::fillerRegions(*track);
}

}  // namespace

QFuture<Regions> SilenceDetector::detectSilence(const std::filesystem::path& file, double threshold, double minDuration)
{
    return QtConcurrent::run([file, threshold, minDuration] { return silenceIn(file, threshold, minDuration); });
}

QFuture<Regions> SilenceDetector::detectFillerWords(const std::filesystem::path& file)
{
    // Captures the LocalWhisper itself and not `this`, so the SilenceDetector may be destroyed
    // while the search runs.
    return QtConcurrent::run([whisper = &whisper_, file] { return fillersIn(*whisper, file); });
}

QFuture<Regions> SilenceDetector::detect(const HeardSound& sound, double silenceThreshold, double minSilenceDuration,
                                         bool detectFillers)
{
    return QtConcurrent::run([=, whisper = &whisper_]() -> Regions {
        auto regions = heardSilenceIn(sound, silenceThreshold, minSilenceDuration);
        // Failed silence detection ends the run before the transcription starts. A failed
        // transcription below likewise returns its error and gives up the silences already found.
        if (!regions || !detectFillers)
            return regions;
        auto fillers = fillersIn(*whisper, sound.file);
        if (!fillers)
            return fillers;
        // The transcript covers the whole file, so words are cut to the range here. With an in
        // point of 10 s, a word from 9.8 to 10.3 becomes 10 to 10.3, while one from 9.0 to 9.5
        // becomes 10 to 9.5 and is dropped.
        for (SilentRegion& filler : *fillers) {
            filler.start.seconds = std::max(filler.start.seconds, sound.from);
            filler.end.seconds = std::min(filler.end.seconds, sound.to);
            if (filler.end.seconds > filler.start.seconds)
                regions->push_back(std::move(filler));
        }
        sortRegions(*regions);
        return regions;
    });
}

std::vector<HeardTrack> SilenceDetector::heardTracks(const HeardSound& sound, const AudioTrackRoles& roles)
{
    std::vector<int> ordinals = roles.further;
    for (const std::optional<int>& role : {roles.systemAudio, roles.microphone})
        if (role)
            ordinals.push_back(*role);
    // The roles were gathered by kind, so sorting the ordinals restores the file's track order.
    std::sort(ordinals.begin(), ordinals.end());
    std::vector<HeardTrack> heard;
    for (int ordinal : ordinals) {
        // As the mix plays them: a sound clip's one volume for all; a recording's system
        // audio at its own, the microphone and any further track at the microphone's.
        const double gain = sound.soundOnly || ordinal == roles.systemAudio ? sound.systemAudioVolume
                                                                            : sound.microphoneVolume;
        // Also false for a volume that is not a number.
        if (gain > 0)
            heard.push_back({ordinal, gain});
    }
    return heard;
}

std::vector<SilentRegion> SilenceDetector::silentRegionsFrom(const std::vector<double>& levels, double threshold,
                                                             double minDuration, double from, double end)
{
    std::vector<SilentRegion> regions;
    // The minimum is 0 here because the cut at `end` can shorten a region. With `from` 10 and
    // `end` 10.12, three quiet windows measure 0.15 s but leave only 10 to 10.12, and that 0.12 s
    // is what must meet `minDuration`.
    for (SilentRegion& found : silentRegions(levels, threshold, 0)) {
        found.start.seconds += from;
        found.end.seconds = std::min(found.end.seconds + from, end);
        if (found.end.seconds - found.start.seconds >= minDuration)
            regions.push_back(std::move(found));
    }
    return regions;
}

void SilenceDetector::sortRegions(std::vector<SilentRegion>& regions)
{
    std::stable_sort(regions.begin(), regions.end(), [](const SilentRegion& a, const SilentRegion& b) {
        if (a.start.seconds != b.start.seconds)
            return a.start.seconds < b.start.seconds;
        // The variant lists FillerWord first, so ordering by its index would put silence last.
        if (isSilence(a) != isSilence(b))
            return isSilence(a);
        return a.end.seconds < b.end.seconds;
    });
}

std::size_t hashValue(const SilenceDetector::RegionType& type)
{
    // The leading 0 or 1 keeps the two kinds apart, so a filler's text alone never decides the
    // hash.
    if (const auto* filler = std::get_if<SilenceDetector::FillerWord>(&type))
        return hashFields(std::size_t{0}, filler->text);
    return hashFields(std::size_t{1});
}

std::size_t hashValue(const SilenceDetector::SilentRegion& region)
{
    return hashFields(region.id, region.start, region.end, region.type);
}
