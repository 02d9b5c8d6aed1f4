/*
 * Makes the slow parts of the preview's sound on two worker threads and lays the timeline's sound
 * under the player's movie. previewTimelineSound asks PreviewSoundMixes for the sources of each
 * heard video clip; request() queues jobs, work() prepares them and posts each answer back to the
 * object's own thread, where complete_ is updated and made() emitted. What is ready at that moment
 * is copied into the PreviewTimelineSound, so a later mix is heard only after previewTimelineSound
 * is called again. laidTimelineSound then wraps that snapshot as a sound source with its time
 * mapping.
 */
#include "Playback/PreviewSound.h"

#include "Document/Clip.h"
#include "Document/TimeMap.h"
#include "Document/Timeline.h"
#include "Document/ClipMediaPaths.h"
#include "Playback/AudioMixPlan.h"
#include "Playback/ClipAudio.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

const Log previewSoundLog{"PreviewView"};

// The switches off: the recording at its volumes, which needs nothing made first.
AudioConfig volumesOnly(AudioConfig audio)
{
    audio.noiseSuppression = false;
    audio.ducking = false;
    return audio;
}

}   // namespace

// Finer than SourcesKey: settings that differ only in a volume are asked and answered separately,
// yet share one entry in sources_.
PreviewSoundMixes::TracksKey PreviewSoundMixes::tracksKey(const std::filesystem::path& recording, const AudioConfig& audio)
{
    // As the mix plays the volumes: a volume that is not a number would break the ordering.
    return {recording, mixVolume(audio.systemAudioVolume), mixVolume(audio.micVolume), audio.ducking,
            audio.noiseSuppression};
}

PreviewSoundMixes& PreviewSoundMixes::shared()
{
    // Goes with the application, whose end stops the workers.
    static QPointer<PreviewSoundMixes> mixes;
    // The QPointer turns null when the application deletes its child, so a call after that makes a
    // new object instead of using a dangling one.
    if (!mixes)
        mixes = new PreviewSoundMixes(QCoreApplication::instance());
    return *mixes;
}

PreviewSoundMixes::PreviewSoundMixes(QObject* parent, SpeechFinder findSpeech)
    : QObject(parent), findSpeech_(std::move(findSpeech))
{
    // Started in the body, when every member that work() reads has been constructed.
    for (int queue : {kQuick, kSlow})
        workers_[queue] = std::thread([this, queue] { work(queue); });
}

// A worker busy with a job learns of the stop through the cancel callback it handed to
// prepareRecordingMix, and join waits until it has returned. Jobs still queued are dropped, and Qt
// discards answers posted to an object that is gone.
PreviewSoundMixes::~PreviewSoundMixes()
{
    {
        std::lock_guard guard(lock_);
        // Set under the lock, so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

std::shared_ptr<const RecordingMixSources> PreviewSoundMixes::sources(const std::filesystem::path& recording,
                                                                     const AudioConfig& audio)
{
    request(recording, audio);
    // Waits for the posted answer even when a worker has already stored the sources. After a
    // failed preparation the mix counts as complete while nothing is stored, so the result is
    // still null.
    if (!isComplete(recording, audio))
        return nullptr;
    std::lock_guard guard(lock_);
    const auto made = sources_.find({recording, audio.noiseSuppression, audio.ducking});
    return made == sources_.end() ? nullptr : made->second;
}

bool PreviewSoundMixes::isComplete(const std::filesystem::path& recording, const AudioConfig& audio)
{
    request(recording, audio);
    const auto made = complete_.find(tracksKey(recording, audio));
    return made != complete_.end() && made->second;
}

void PreviewSoundMixes::request(const std::filesystem::path& recording, const AudioConfig& audio)
{
    {
        std::lock_guard guard(lock_);
        // The insertion is the test for a repeated ask. The key stays in asked_ after a failure
        // too, so a failed mix is not tried again.
        if (!asked_.insert(tracksKey(recording, audio)).second)
            return;
        // The volumes first, at once; then the whole mix when the switches ask for more,
        // behind the cleaning and the speech search it needs unless those are done, so that
        // a volume moved meanwhile is heard at once.
        const bool slowPart = audio.ducking || audio.noiseSuppression;
        // With ducking on, two jobs result: the volumes alone with whole false, then the full mix
        // with whole true. With both switches off, this one job is the whole mix.
        jobs_[kQuick].push_back({recording, volumesOnly(audio), audio, !slowPart});
        if (slowPart) {
            const bool prepared = sources_.count({recording, audio.noiseSuppression, audio.ducking}) > 0;
            jobs_[prepared ? kQuick : kSlow].push_back({recording, audio, audio, true});
        }
    }
    // Both workers wait on the same condition, so waking just one could rouse the worker whose
    // queue is empty and leave the job lying.
    wake_.notify_all();
}

// Runs on a worker thread for one queue. The lock is held except while a mix is being prepared,
// and waiting releases it.
void PreviewSoundMixes::work(int queue)
{
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !jobs_[queue].empty(); });
        if (stop_)
            return;
        // Copied, because pop_front destroys the element while the job is still needed here and in
        // the posted answer.
        const Job job = jobs_[queue].front();
        jobs_[queue].pop_front();
        const SourcesKey sourcesKey{job.recording, job.audio.noiseSuppression, job.audio.ducking};
        std::shared_ptr<const RecordingMixSources> sources;
        if (auto found = sources_.find(sourcesKey); found != sources_.end())
            sources = found->second;
        // Preparing can take long, and request() on the main thread needs this lock. The cancel
        // callback below takes it as well, which would deadlock if it were still held.
        lock.unlock();
        if (!sources) {
            // The microphone cleaned for another ducking setting serves this one too.
            std::optional<std::shared_ptr<const TempFile>> cleaned;
            {
                std::lock_guard guard(lock_);
                if (auto found = cleaned_.find(job.recording); found != cleaned_.end())
                    cleaned = found->second;
            }
            Result<RecordingMixSources, ExporterError> prepared = prepareRecordingMix(
                job.recording, job.audio,
                [this] {
                    std::lock_guard guard(lock_);
                    return stop_;
                },
                cleaned, std::nullopt, findSpeech_);
            // A failure stores nothing but is answered all the same, so the recording goes on
            // playing at its volumes.
            if (prepared)
                sources = std::make_shared<const RecordingMixSources>(std::move(*prepared));
            else if (job.whole)   // once per mix asked for
                previewSoundLog.error("the preview plays the recording without its mix: {}", prepared.error().message());
        }
        lock.lock();
        // Kept for the session: the tracks read the cleaned microphone it holds.
        if (sources) {
            sources_.emplace(sourcesKey, sources);
            // An entry with a null file stands for a cleaning that failed, so a recording without
            // a microphone must not get one.
            if (job.audio.noiseSuppression && sources->roles.microphone)
                cleaned_.emplace(job.recording, sources->cleanedMicrophone);
        }
        QMetaObject::invokeMethod(
            this,
            [this, job] {
                const TracksKey key = tracksKey(job.recording, job.answers);
                // The volumes alone stand in until the whole mix is made.
                if (job.whole || !complete_[key])
                    complete_[key] = job.whole;
                emit made();
            },
            Qt::QueuedConnection);
    }
}

namespace {

// The timeline's sound as a player's sound source.
class PreviewTimelineSource : public SoundSource {
public:
    explicit PreviewTimelineSource(std::unique_ptr<TimelineSound> sound) : sound_(std::move(sound)) {}

    // Has three outcomes: an error, an empty optional at the end of the sound, or a chunk of
    // interleaved samples.
    Result<std::optional<AudioChunk>, MediaError> read(std::size_t maxFrames) override
    {
        // Taken before reading, which moves the position on. Rounding undoes the division in
        // position(): frame 1001 could come back as 1000.9999, and truncating would stamp the
        // chunk one frame early.
        const std::int64_t at = std::llround(sound_->position() * TimelineSound::kSampleRate);
        Result<std::optional<std::vector<float>>, ExporterError> block = sound_->read(static_cast<std::int64_t>(maxFrames));
        if (!block)
            return fail(MediaError{"", block.error().message()});
        if (!*block)
            return std::optional<AudioChunk>{};
        AudioChunk chunk;
        chunk.sampleRate = TimelineSound::kSampleRate;
        chunk.channels = TimelineSound::kChannels;
        chunk.time = MediaTimestamp{at, TimelineSound::kSampleRate};
        chunk.samples = std::move(**block);
        return std::optional<AudioChunk>{std::move(chunk)};
    }

private:
    std::unique_ptr<TimelineSound> sound_;
};

using PreviewSourcesKey = std::tuple<std::filesystem::path, bool, bool>;

// Leaves the volumes out, as one set of sources serves them all. Filling and searching the made
// map must both go through this key.
PreviewSourcesKey previewSourcesKey(const std::filesystem::path& recording, const AudioConfig& audio)
{
    return {recording, audio.noiseSuppression, audio.ducking};
}

}   // namespace

bool operator==(const PreviewTimelineSound& a, const PreviewTimelineSound& b)
{
    // Functions cannot be compared, so the answers of heard are, clip by clip; a request without
    // that function counts each clip as heard, as TimelineSound::open does. The sources are
    // compared by pointer.
    const auto heard = [](const PreviewTimelineSound& sound) {
        std::vector<bool> flags;
        for (const std::vector<Clip>* clips : {&sound.request.videoClips, &sound.request.soundClips})
            for (const Clip& clip : *clips)
                flags.push_back(!sound.request.heard || sound.request.heard(clip));
        return flags;
    };
    return a.request.videoClips == b.request.videoClips && a.request.segmentSeconds == b.request.segmentSeconds
           && a.request.soundClips == b.request.soundClips && a.made == b.made && heard(a) == heard(b);
}

PreviewTimelineSound previewTimelineSound(const Timeline& timeline, const std::filesystem::path& bundleFolder,
                                          PreviewSoundMixes& mixes)
{
    PreviewTimelineSound sound;
    // The folder is captured by value because the resolver lives on in the request after this
    // call.
    sound.request = timelineSoundRequest(timeline, [bundleFolder](const std::optional<std::string>& path) {
        return path ? resolveBundleMediaPath(bundleFolder, *path) : std::nullopt;
    });
    sound.request.includeAudio = true;
    const TimelineSoundRequest& request = sound.request;
    // The slow parts the export would make: each heard clip's own mix, and the speech of
    // the clips' microphones when a sound clip ducks under it.
    const bool ducks = std::any_of(request.soundClips.begin(), request.soundClips.end(),
                                   [&](const Clip& clip) { return clip.audio.ducking && request.heard(clip); });
    for (const Clip& clip : request.videoClips) {
        const std::optional<std::filesystem::path> recording = request.resolveMedia(clip.sourceVideoPath);
        if (!recording || !request.heard(clip))
            continue;
        // Up to two settings per clip. One that suppresses noise without ducking, under a ducking
        // sound clip, asks for both (true, false) and (true, true); equal keys fall together in
        // made.
        std::vector<AudioConfig> asked;
        if (audioMixNeeded(request.includeAudio, clip))
            asked.push_back(clip.audio);
        if (ducks) {
            // The same change voiceOf makes in TimelineSound.cpp. Without it the lookup there
            // would miss and fall back to the volumes alone.
            AudioConfig listening = clip.audio;
            listening.ducking = true;
            asked.push_back(listening);
        }
        for (const AudioConfig& audio : asked)
            if (std::shared_ptr<const RecordingMixSources> made = mixes.sources(*recording, audio))
                sound.made.emplace(previewSourcesKey(*recording, audio), made);
    }
    // A recording whose slow part is not made yet plays at its volumes alone.
    sound.request.mixSources = [made = sound.made](const std::filesystem::path& recording, const AudioConfig& audio,
                                                   const std::function<bool()>& isCancelled)
        -> Result<std::shared_ptr<const RecordingMixSources>, ExporterError> {
        // Searches the map copied into this function, so it touches nothing of PreviewSoundMixes
        // and needs neither its lock nor its thread.
        if (auto found = made.find(previewSourcesKey(recording, audio)); found != made.end())
            return found->second;
        // Prepared anew on each call that misses, since the result is not added to the map.
        Result<RecordingMixSources, ExporterError> alone = prepareRecordingMix(recording, volumesOnly(audio), isCancelled);
        if (!alone)
            return fail(alone.error());
        return std::make_shared<const RecordingMixSources>(std::move(*alone));
    };
    return sound;
}

LaidSound laidTimelineSound(const Timeline& timeline, const PreviewTimelineSound& sound)
{
    LaidSound laid;
    // Holds its own copy of the request and opens a fresh TimelineSound from it on each call, so
    // seeking means opening again at another output time.
    laid.open = [request = sound.request](double outputSeconds) -> Result<std::unique_ptr<SoundSource>, MediaError> {
        Result<std::unique_ptr<TimelineSound>, ExporterError> opened =
            TimelineSound::open(request, outputSeconds, [] { return false; });
        if (!opened)
            return fail(MediaError{"", opened.error().message()});
        return std::unique_ptr<SoundSource>(new PreviewTimelineSource(std::move(*opened)));
    };
    laid.timeAt = [map = timeMap(timeline)](double seconds) { return map.outputSeconds(seconds); };
    // Under black the clock is the timeline itself, so there is no clip speed to follow.
    laid.movieSpeedAt = [](double) { return 1.0; };
    return laid;
}

LaidSound laidTimelineSound(const Clip& clip, const Timeline& timeline, const PreviewTimelineSound& sound)
{
    LaidSound laid = laidTimelineSound(timeline, sound);
    // The output runs at the timeline's times.
    laid.timeAt = [clip, map = timeMap(timeline)](double movieSeconds) {
        // Two steps: the clip turns the movie's time into a timeline time, then the map turns that
        // into output time. The opener from the overload above stays as it is, for it already
        // takes output time.
        return map.outputSeconds(clip.timelineTime(ProjectTime{movieSeconds}).seconds);
    };
    laid.movieSpeedAt = [clip](double movieSeconds) { return clip.playbackSpeed(ProjectTime{movieSeconds}); };
    return laid;
}
