/*
 * Opens a file's sound as one mono stream at the speech recogniser's sample rate, mixed by an
 * AudioTrackMixer. One open() mixes every audio track and gives each a reader of its own; the
 * other mixes the tracks its caller lists. The first failure is returned, so no partial mix comes
 * out.
 */
#include "Analysis/SpeechAudio.h"

#include "Platform/Speech/SpeechRecognizer.h"

#include <algorithm>

Result<SpeechAudio, MediaError> SpeechAudio::open(const std::filesystem::path& file)
{
    // The first reader serves the first track: a pipe can be opened only once.
    Result<std::unique_ptr<MediaReader>, MediaError> first = MediaReader::open(file);
    if (!first)
        return fail(first.error());
    const std::vector<MediaTrackInfo>& tracks = (*first)->tracks();
    const auto audioTracks = static_cast<int>(
        std::count_if(tracks.begin(), tracks.end(), [](const MediaTrackInfo& track) { return track.kind == MediaTrackKind::audio; }));
    if (audioTracks == 0)
        return fail(MediaError{file.string(), "the file has no audio track"});
    // Read before the move below, which leaves `first` without a reader.
    const std::optional<MediaTimestamp> duration = (*first)->duration();

    std::vector<std::unique_ptr<MediaReader>> readers;
    readers.push_back(std::move(*first));
    // Starts at 1 because the reader already open serves track 0; three audio tracks need two more
    // readers.
    for (int ordinal = 1; ordinal < audioTracks; ++ordinal) {
        Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(file);
        if (!reader)
            return fail(reader.error());
        if (Result<void, MediaError> selected = (*reader)->selectAudioTrack(ordinal); !selected)
            return fail(selected.error());
        readers.push_back(std::move(*reader));
    }
    Result<std::unique_ptr<AudioTrackMixer>, MediaError> mixer =
        AudioTrackMixer::open(std::move(readers), AudioOutput{SpeechRecognizer::sampleRate, 1});
    if (!mixer)
        return fail(mixer.error());
    // An unknown duration is passed on as 0.
    return SpeechAudio{std::move(*mixer), duration ? duration->seconds() : 0.0};
}

Result<SpeechAudio, MediaError> SpeechAudio::open(const std::filesystem::path& file, std::vector<AudioMixTrack> tracks)
{
    // Opened for the duration only; the mix is built from `tracks`. A file that cannot be opened
    // still fails the call.
    Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(file);
    if (!reader)
        return fail(reader.error());
    const std::optional<MediaTimestamp> duration = (*reader)->duration();
    Result<std::unique_ptr<AudioTrackMixer>, MediaError> mixer =
        AudioTrackMixer::open(std::move(tracks), AudioOutput{SpeechRecognizer::sampleRate, 1}, 0.0);
    if (!mixer)
        return fail(mixer.error());
    return SpeechAudio{std::move(*mixer), duration ? duration->seconds() : 0.0};
}
