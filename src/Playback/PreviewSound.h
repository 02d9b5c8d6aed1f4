#pragma once

#include "Document/AudioConfig.h"
#include "Playback/TimelineSound.h"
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

// What the preview's sound is made from, made the way the export makes it: a recording's
// microphone cleaned by the noise suppressor and the speech the system audio (and a sound
// clip set to duck) dips under. This slow part is done once per recording and switch
// setting on a worker thread, and kept for the session; until it is done the recording
// plays at its volumes alone. Made, asked and told on the main thread.
class PreviewSoundMixes : public QObject {
    Q_OBJECT
public:
    // The one the preview and the Audio tab share.
    static PreviewSoundMixes& shared();

    // The speech the system audio ducks under is found by `findSpeech`, on the workers.
    explicit PreviewSoundMixes(QObject* parent = nullptr, SpeechFinder findSpeech = speechAnalysis());
    ~PreviewSoundMixes() override;

    // What `audio`'s switches ask of `recording`, when made; a first ask starts making it.
    std::shared_ptr<const RecordingMixSources> sources(const std::filesystem::path& recording, const AudioConfig& audio);
    // Whether what `audio` asks of the noise suppressor and the ducking is heard in
    // `recording`'s mix yet (true with both off); a first ask starts making it.
    bool isComplete(const std::filesystem::path& recording, const AudioConfig& audio);

signals:
    // A mix was made: sources() and isComplete() may answer otherwise now.
    void made();

private:
    // What a mix's slow part depends on: the recording and the two switches.
    using SourcesKey = std::tuple<std::filesystem::path, bool, bool>;
    using TracksKey = std::tuple<std::filesystem::path, double, double, bool, bool>;
    struct Job {
        std::filesystem::path recording;
        AudioConfig audio;     // the mix made
        AudioConfig answers;   // the mix asked for, which it is or stands in for
        bool whole = false;    // it is that mix, not a stand-in
    };
    static TracksKey tracksKey(const std::filesystem::path& recording, const AudioConfig& audio);
    void request(const std::filesystem::path& recording, const AudioConfig& audio);
    static constexpr int kQuick = 0;
    static constexpr int kSlow = 1;
    void work(int queue);

    const SpeechFinder findSpeech_;

    // Main thread only.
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

// The timeline's sound as the preview plays it now: the export's, with each recording's
// slow part as far as `mixes` has made it (asked for when not), a recording whose part is
// not made yet at its volumes alone. Two are equal when they sound the same.
struct PreviewTimelineSound {
    TimelineSoundRequest request;
    std::map<std::tuple<std::filesystem::path, bool, bool>, std::shared_ptr<const RecordingMixSources>> made;

    friend bool operator==(const PreviewTimelineSound& a, const PreviewTimelineSound& b);
};
PreviewTimelineSound previewTimelineSound(const Timeline& timeline, const std::filesystem::path& bundleFolder,
                                          PreviewSoundMixes& mixes);

// The sound laid under `clip`'s movie: the timeline's, from the output time where the
// movie's time plays, at the pace of the output (the clip's speed and ramp relate it to the
// movie's).
LaidSound laidTimelineSound(const Clip& clip, const Timeline& timeline, const PreviewTimelineSound& sound);
// The same under black, whose time is the timeline's.
LaidSound laidTimelineSound(const Timeline& timeline, const PreviewTimelineSound& sound);
