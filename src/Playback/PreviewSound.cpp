#include "Playback/PreviewSound.h"

#include "Document/Clip.h"
#include "Document/TimeMap.h"
#include "Document/Timeline.h"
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

PreviewSoundMixes::TracksKey PreviewSoundMixes::tracksKey(const std::filesystem::path& recording, const AudioConfig& audio)
{
    return {recording, audio.systemAudioVolume, audio.micVolume, audio.ducking, audio.noiseSuppression};
}

PreviewSoundMixes& PreviewSoundMixes::shared()
{
    // Goes with the application, whose end stops the workers.
    static QPointer<PreviewSoundMixes> mixes;
    if (!mixes)
        mixes = new PreviewSoundMixes(QCoreApplication::instance());
    return *mixes;
}

PreviewSoundMixes::PreviewSoundMixes(QObject* parent) : QObject(parent)
{
    for (int queue : {kQuick, kSlow})
        workers_[queue] = std::thread([this, queue] { work(queue); });
}

PreviewSoundMixes::~PreviewSoundMixes()
{
    {
        std::lock_guard guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

std::optional<std::vector<AudioMixTrack>> PreviewSoundMixes::tracks(const std::filesystem::path& recording,
                                                                    const AudioConfig& audio)
{
    request(recording, audio);
    if (auto made = tracks_.find(tracksKey(recording, audio)); made != tracks_.end())
        return made->second;
    return std::nullopt;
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
        if (!asked_.insert(tracksKey(recording, audio)).second)
            return;
        // The volumes first, at once; then the whole mix when the switches ask for more,
        // behind the cleaning and the speech search it needs unless those are done, so that
        // a volume moved meanwhile is heard at once.
        jobs_[kQuick].push_back({recording, volumesOnly(audio), audio});
        if (audio.ducking || audio.noiseSuppression) {
            const bool prepared = sources_.count({recording, audio.noiseSuppression, audio.ducking}) > 0;
            jobs_[prepared ? kQuick : kSlow].push_back({recording, audio, audio});
        }
    }
    wake_.notify_all();
}

void PreviewSoundMixes::work(int queue)
{
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !jobs_[queue].empty(); });
        if (stop_)
            return;
        const Job job = jobs_[queue].front();
        jobs_[queue].pop_front();
        const SourcesKey sourcesKey{job.recording, job.audio.noiseSuppression, job.audio.ducking};
        std::shared_ptr<const RecordingMixSources> sources;
        if (auto found = sources_.find(sourcesKey); found != sources_.end())
            sources = found->second;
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
                cleaned);
            if (prepared)
                sources = std::make_shared<const RecordingMixSources>(std::move(*prepared));
            else if (job.audio == job.answers)   // once per mix asked for
                previewSoundLog.error("the preview plays the recording without its mix: {}", prepared.error().message());
        }
        std::vector<AudioMixTrack> tracks;
        if (sources)
            tracks = recordingMixTracks(job.recording, job.audio, *sources);
        lock.lock();
        // Kept for the session: the tracks read the cleaned microphone it holds.
        if (sources) {
            sources_.emplace(sourcesKey, sources);
            if (job.audio.noiseSuppression && sources->roles.microphone)
                cleaned_.emplace(job.recording, sources->cleanedMicrophone);
        }
        QMetaObject::invokeMethod(
            this,
            [this, job, tracks = std::move(tracks)] {
                const TracksKey key = tracksKey(job.recording, job.answers);
                const bool whole = job.audio == job.answers;
                // The volumes alone stand in until the whole mix is made.
                if (whole || !complete_[key]) {
                    tracks_[key] = tracks;
                    complete_[key] = whole;
                }
                emit made();
            },
            Qt::QueuedConnection);
    }
}

double soundClipVolume(const Clip& clip) { return clip.audio.systemAudioVolume; }

std::vector<PreviewSoundClip> soundClipsUnder(
    const Timeline& timeline, const Clip& clip,
    const std::function<std::optional<std::filesystem::path>(const std::string&)>& resolve)
{
    std::vector<PreviewSoundClip> sounds;
    const double clipStart = clip.timelineStart.seconds;
    const double clipEnd = clipStart + clip.timelineDuration().seconds;
    // Sound clips are placed in the output, where the gaps are closed; the clip's timeline
    // runs beside the output at a fixed distance while it plays.
    const TimeMap map = timeMap(timeline);
    const double outputToClip = clipStart - map.outputSeconds(clipStart);
    for (const Clip& sound : timeline.clips) {
        if (!sound.isAudioOnly() || !sound.sourceAudioPath || timeline.soundMuted(sound))
            continue;
        const double speed = sound.effectiveSpeed();
        const double in = std::max(sound.sourceIn.seconds, 0.0);
        const double length = (sound.sourceOut.seconds - in) / speed;
        const double start =
            map.outputSeconds(sound.timelineStart.seconds) + outputToClip + (in - sound.sourceIn.seconds) / speed;
        if (!(length > 0) || start + length <= clipStart || start >= clipEnd)
            continue;
        const std::optional<std::filesystem::path> file = resolve(*sound.sourceAudioPath);
        if (!file)
            continue;
        sounds.push_back({*file, soundClipVolume(sound), speed, in, sound.sourceOut.seconds, start});
    }
    return sounds;
}

std::vector<LaidSound> laidUnder(const Clip& clip, const std::vector<PreviewSoundClip>& sounds)
{
    std::vector<LaidSound> laid;
    for (const PreviewSoundClip& sound : sounds) {
        const auto volume = static_cast<float>(sound.volume);
        laid.push_back(
            {{{sound.file, 0,
               [volume, in = sound.in, out = sound.out](double seconds) {
                   return seconds >= in && seconds < out ? volume : 0.0f;
               }}},
             [clip, sound](double movieSeconds) {
                 return sound.in + (clip.timelineTime(ProjectTime{movieSeconds}).seconds - sound.start) * sound.speed;
             },
             [clip, speed = sound.speed](double movieSeconds) {
                 return clip.playbackSpeed(ProjectTime{movieSeconds}) / speed;
             }});
    }
    return laid;
}
