#pragma once

#include "Document/AudioConfig.h"
#include "Platform/Media/AudioTrackMixer.h"
#include "Platform/Media/MediaPlayer.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

class TempFile;
struct Clip;
struct RecordingMixSources;
struct Timeline;

// The mixes the preview plays, each made the way the export makes it: a recording's
// tracks with the gain curves of its Audio tab, its microphone cleaned by the noise
// suppressor. The slow part (cleaning the microphone, finding the speech the system audio
// ducks under) is done once per recording and switch setting on a worker thread, and kept
// for the session; until it is done the recording plays at its volumes alone, made on a
// second worker so that a volume moved meanwhile is heard at once. Made, asked and told on
// the main thread.
class PreviewSoundMixes : public QObject {
    Q_OBJECT
public:
    // The one the preview and the Audio tab share.
    static PreviewSoundMixes& shared();

    explicit PreviewSoundMixes(QObject* parent = nullptr);
    ~PreviewSoundMixes() override;

    // The tracks of `recording` mixed as `audio` sets them, when made; a first ask starts
    // making them. With noise suppression or ducking on they are the recording at its
    // volumes alone until the cleaned microphone and the speech are ready.
    std::optional<std::vector<AudioMixTrack>> tracks(const std::filesystem::path& recording, const AudioConfig& audio);
    // Whether what `audio` asks of the noise suppressor and the ducking is heard in
    // `recording`'s mix yet (true with both off); a first ask starts making it.
    bool isComplete(const std::filesystem::path& recording, const AudioConfig& audio);

signals:
    // A mix was made: tracks() and isComplete() may answer otherwise now.
    void made();

private:
    // What a mix's slow part depends on: the recording and the two switches.
    using SourcesKey = std::tuple<std::filesystem::path, bool, bool>;
    using TracksKey = std::tuple<std::filesystem::path, double, double, bool, bool>;
    struct Job {
        std::filesystem::path recording;
        AudioConfig audio;     // the mix made
        AudioConfig answers;   // the mix asked for, which it is or stands in for
    };
    static TracksKey tracksKey(const std::filesystem::path& recording, const AudioConfig& audio);
    void request(const std::filesystem::path& recording, const AudioConfig& audio);
    static constexpr int kQuick = 0;
    static constexpr int kSlow = 1;
    void work(int queue);

    // Main thread only.
    std::map<TracksKey, std::vector<AudioMixTrack>> tracks_;
    std::map<TracksKey, bool> complete_;

    // Guards everything below; the workers share it.
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_[2];   // kQuick, kSlow
    std::set<TracksKey> asked_;   // made or being made
    std::map<SourcesKey, std::shared_ptr<const RecordingMixSources>> sources_;
    // A recording's microphone once cleaned (null: the noise suppressor failed on it).
    std::map<std::filesystem::path, std::shared_ptr<const TempFile>> cleaned_;
    bool stop_ = false;
    std::thread workers_[2];
};

// A sound clip as the preview plays it: the part of its file from `in` to `out`, heard from
// `start` on, at its speed and volume. `start` is a time on the timeline of the clip it
// plays under, which the preview plays with the gaps closed, as the export does.
struct PreviewSoundClip {
    std::filesystem::path file;
    double volume = 1;
    double speed = 1;
    double in = 0;
    double out = 0;
    double start = 0;

    friend bool operator==(const PreviewSoundClip&, const PreviewSoundClip&) = default;
};

// The volume of a sound clip (an audio-only clip): its one Volume.
double soundClipVolume(const Clip& clip);

// The sound clips heard under `clip` while it plays: those of rows that are not muted
// whose span meets the clip's where the export places them (timeMap(): a sound clip that
// starts in a gap starts where the next clip starts), each with its trim and volume. `resolve`
// makes a clip's media path a file; a clip without a file is left out.
std::vector<PreviewSoundClip> soundClipsUnder(
    const Timeline& timeline, const Clip& clip,
    const std::function<std::optional<std::filesystem::path>(const std::string&)>& resolve);

// The sound clips as sounds laid under the clip's movie, each on its file's own clock, which
// the sound's speed and the clip's (and its ramp) relate to the movie's.
std::vector<LaidSound> laidUnder(const Clip& clip, const std::vector<PreviewSoundClip>& sounds);
