/*
 * Runs queued exports one after another, split between the main thread, which owns the job states,
 * and one pool thread, which renders. enqueue() starts a chain if none is running: drainStep()
 * picks the oldest pending job, runJob() hands it to the pool, and the worker posts its outcome
 * back through the Relay, where finishJob() records it and drainStep() goes on. The chain ends
 * when nothing is pending. Ended jobs stay in jobs_ until clearFinished().
 */
#include "Export/ExportQueue.h"

#include "Document/ProjectBundle.h"

#include <QMetaObject>

#include <algorithm>
#include <mutex>

// The queue's weak reference for other threads: a report posts a call to the queue while
// the queue exists and is dropped afterwards. Posting under the lock means the queue
// cannot be destroyed between the check and the post; Qt discards calls still queued
// for an object that is destroyed.
struct ExportQueue::Relay {
    std::mutex lock;   // guards queue
    ExportQueue* queue = nullptr;

    template <class Call>
    void post(Call call)
    {
        std::lock_guard guard(lock);
        if (queue)
            QMetaObject::invokeMethod(queue, [target = queue, call = std::move(call)] { call(*target); },
                                      Qt::QueuedConnection);
    }
};

ExportQueue::ExporterFactory ExportQueue::defaultExporterFactory()
{
    return [] { return std::make_unique<Exporter>(); };
}

ExportQueue::ExportQueue(ExporterFactory makeExporter, QObject* parent)
    : QObject(parent), makeExporter_(std::move(makeExporter)), relay_(std::make_shared<Relay>())
{
    relay_->queue = this;
    // drainStep() can start the next task while the previous one is still returning from its last
    // post; with one thread it waits its turn.
    pool_.setMaxThreadCount(1);
}

// The order matters: the relay is cut first, so that no more calls are posted, then the exporters
// are told to stop, so that the wait at the end need not last for a whole export.
ExportQueue::~ExportQueue()
{
    {
        // Held for this block alone: a worker inside post() needs the same lock, and keeping it
        // through waitForDone() would deadlock.
        std::lock_guard guard(relay_->lock);
        relay_->queue = nullptr;
    }
    for (auto& [id, exporter] : liveExporters_)
        exporter->cancel();
    pool_.waitForDone();
}

QUuid ExportQueue::enqueue(std::shared_ptr<ProjectBundle> bundle, const ExportConfiguration& configuration,
                           std::optional<std::string> displayName)
{
    Job job;
    job.id = QUuid::createUuid();
    job.displayName = displayName ? *displayName : configuration.outputPath.filename().string();
    job.configuration = configuration;
    job.state = JobState{JobState::Pending{}};
    job.bundleName = bundle ? bundle->project().name : std::string();
    job.enqueuedAt = QDateTime::currentDateTimeUtc();
    jobs_.push_back(job);
    pendingBundles_[job.id] = std::move(bundle);
    ++sessionTotal_;
    emit jobsChanged();
    emit sessionTotalChanged();
    startWorkerIfNeeded();
    emit jobEnqueued();
    return job.id;
}

// workerActive_ is set before the posted step runs, so three enqueue() calls in a row post one
// step, not three, and a single chain works through all their jobs.
void ExportQueue::startWorkerIfNeeded()
{
    if (workerActive_)
        return;
    workerActive_ = true;
    // The first step runs after enqueue() has returned.
    QMetaObject::invokeMethod(this, [this] {
        setProcessing(true);
        drainStep();
    }, Qt::QueuedConnection);
}

void ExportQueue::drainStep()
{
    if (const std::optional<QUuid> next = nextPendingID()) {
        runJob(*next);
        return;
    }
    setProcessing(false);
    workerActive_ = false;
    emit ranDry();
}

std::optional<QUuid> ExportQueue::nextPendingID() const
{
    for (const Job& job : jobs_) {
        if (std::holds_alternative<JobState::Pending>(job.state.value))
            return job.id;
    }
    return std::nullopt;
}

void ExportQueue::runJob(const QUuid& jobID)
{
    Job* job = find(jobID);
    const auto bundle = pendingBundles_.find(jobID);
    if (!job || bundle == pendingBundles_.end() || !bundle->second) {
        // A job added without a bundle: end it rather than run it without a project.
        finishJob(jobID, fail(ExporterError::noSource()));
        // Posted, not called: a direct call would nest drainStep() and runJob() once more for each
        // such job in a row.
        QMetaObject::invokeMethod(this, [this] { drainStep(); }, Qt::QueuedConnection);
        return;
    }
    job->state = JobState{JobState::Running{0}};
    emit jobsChanged();
    std::shared_ptr<ExportRunner> exporter = makeExporter_();
    liveExporters_[jobID] = exporter;
    // The project is read here, on the main thread, once: later edits do not reach the export.
    ExportSource source = ExportSource::of(*bundle->second);
    const ExportConfiguration configuration = job->configuration;
    std::shared_ptr<Relay> relay = relay_;
    // The task holds its own data and the relay, not the queue, so it stays valid while the queue
    // is being destroyed.
    pool_.start([exporter, source = std::move(source), configuration, relay, jobID] {
        const ExportProgress progress = [relay, jobID](double value) {
            relay->post([jobID, value](ExportQueue& queue) { queue.updateProgress(jobID, value); });
        };
        Result<void, ExporterError> result = exporter->exportProject(source, configuration, progress);
        Result<std::filesystem::path, ExporterError> outcome =
            result ? Result<std::filesystem::path, ExporterError>(configuration.outputPath)
                   : Result<std::filesystem::path, ExporterError>(fail(result.error()));
        // Recording the outcome and moving on are one posted call, so the next job starts only
        // after this one has its final state.
        relay->post([jobID, outcome](ExportQueue& queue) {
            queue.finishJob(jobID, outcome);
            queue.drainStep();
        });
    });
}

// The state follows the export's result, not the request: an export that still succeeds after
// cancel() ends as completed.
void ExportQueue::finishJob(const QUuid& jobID, const Result<std::filesystem::path, ExporterError>& result)
{
    if (Job* job = find(jobID)) {
        if (result)
            job->state = JobState{JobState::Completed{*result}};
        else if (result.error().code == ExporterError::Code::cancelled)
            job->state = JobState{JobState::Cancelled{}};
        else
            job->state = JobState{JobState::Failed{result.error().message()}};
        emit jobsChanged();
    }
    liveExporters_.erase(jobID);
    pendingBundles_.erase(jobID);
}

void ExportQueue::updateProgress(const QUuid& jobID, double value)
{
    Job* job = find(jobID);
    if (!job || !std::holds_alternative<JobState::Running>(job->state.value))
        return;   // a report that arrives after the outcome changes nothing
    job->state = JobState{JobState::Running{value}};
    emit jobsChanged();
}

void ExportQueue::cancel(const QUuid& jobID)
{
    Job* job = find(jobID);
    if (!job)
        return;
    if (std::holds_alternative<JobState::Running>(job->state.value)) {
        if (const auto live = liveExporters_.find(jobID); live != liveExporters_.end())
            live->second->cancel();
    } else if (std::holds_alternative<JobState::Pending>(job->state.value)) {
        // The job stays in the list, where nextPendingID() now passes over it. jobID may refer
        // into jobs_, as it does from cancelAll(), so its last use comes before the signal, whose
        // slots may change the list.
        job->state = JobState{JobState::Cancelled{}};
        pendingBundles_.erase(jobID);
        emit jobsChanged();
    }
}

void ExportQueue::cancelAll()
{
    const std::size_t count = jobs_.size();
    // Slots of jobsChanged() may change the list during the loop, so it goes by index: count
    // leaves out jobs added meanwhile, and the second bound guards against a list that has shrunk.
    for (std::size_t i = 0; i < count && i < jobs_.size(); ++i)
        cancel(jobs_[i].id);
}

void ExportQueue::clearFinished()
{
    const auto removed = std::remove_if(jobs_.begin(), jobs_.end(), [](const Job& job) { return job.state.isFinished(); });
    const bool changed = removed != jobs_.end();
    jobs_.erase(removed, jobs_.end());
    if (changed)
        emit jobsChanged();
    if (jobs_.empty() && sessionTotal_ != 0) {
        sessionTotal_ = 0;
        emit sessionTotalChanged();
    }
}

std::optional<ExportQueue::Job> ExportQueue::runningJob() const { return runningJob(jobs_); }

int ExportQueue::pendingCount() const { return pendingCount(jobs_); }

std::optional<ExportQueue::Job> ExportQueue::runningJob(const std::vector<Job>& jobs)
{
    for (const Job& job : jobs) {
        if (std::holds_alternative<JobState::Running>(job.state.value))
            return job;
    }
    return std::nullopt;
}

int ExportQueue::pendingCount(const std::vector<Job>& jobs)
{
    return static_cast<int>(std::count_if(jobs.begin(), jobs.end(), [](const Job& job) {
        return std::holds_alternative<JobState::Pending>(job.state.value);
    }));
}

// Read from the job states, so it is true right after enqueue(), before the posted step turns
// isProcessing_ on.
bool ExportQueue::hasActiveWork() const { return runningJob().has_value() || pendingCount() != 0; }

// With one job completed, one running at 0.5 and two pending this gives 1.5 / 4 = 0.375. Failed
// and cancelled jobs count as 1 too, so the value reaches 1 once all have ended. Clearing the
// completed job lowers it to 0.5 / 3.
double ExportQueue::aggregateProgress() const
{
    if (jobs_.empty())
        return 0;
    double sum = 0;
    for (const Job& job : jobs_) {
        if (const auto* running = std::get_if<JobState::Running>(&job.state.value))
            sum += running->progress;
        else if (job.state.isFinished())
            sum += 1;
    }
    return sum / static_cast<double>(jobs_.size());
}

ExportQueue::Job* ExportQueue::find(const QUuid& jobID)
{
    const auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& job) { return job.id == jobID; });
    return it == jobs_.end() ? nullptr : &*it;
}

void ExportQueue::setProcessing(bool processing)
{
    if (isProcessing_ == processing)
        return;
    isProcessing_ = processing;
    emit isProcessingChanged();
}
