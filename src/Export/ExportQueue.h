#pragma once

#include "Export/ExportConfiguration.h"
#include "Export/Exporter.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class ProjectBundle;

// The serial first-in, first-out queue of export jobs. Lives on the main thread, where
// all its calls and signals happen. One worker thread runs one job's export at a time;
// progress and outcomes come back by queued calls. Jobs are never reordered or run
// twice; only clearFinished() removes them, and never a pending or running one.
class ExportQueue : public QObject {
    Q_OBJECT
public:
    struct JobState {
        struct Running {
            double progress;   // 0 to 1, the last reported value
            bool operator==(const Running&) const = default;
        };
        struct Completed {
            std::filesystem::path file;
            bool operator==(const Completed&) const = default;
        };
        struct Failed {
            std::string message;
            bool operator==(const Failed&) const = default;
        };
        struct Pending {
            bool operator==(const Pending&) const = default;
        };
        struct Cancelled {
            bool operator==(const Cancelled&) const = default;
        };
        std::variant<Running, Completed, Failed, Pending, Cancelled> value;

        bool isFinished() const
        {
            return std::holds_alternative<Completed>(value) || std::holds_alternative<Failed>(value)
                   || std::holds_alternative<Cancelled>(value);
        }
        bool operator==(const JobState&) const = default;
    };

    struct Job {
        QUuid id;
        std::string displayName;
        ExportConfiguration configuration;
        JobState state;
        std::string bundleName;   // the project's name when the job was added
        QDateTime enqueuedAt;

        // Jobs are the same job when their ids are equal.
        bool operator==(const Job& other) const { return id == other.id; }
    };

    // Makes the exporter of one job; the real Exporter unless a test gives its own.
    using ExporterFactory = std::function<std::unique_ptr<ExportRunner>()>;

    explicit ExportQueue(ExporterFactory makeExporter = defaultExporterFactory(), QObject* parent = nullptr);
    // Stops a running export and waits for its thread.
    ~ExportQueue() override;

    // Adds a pending job and returns its id. The display name is the output file's name
    // unless one is given. The bundle is held until the job's run ends.
    QUuid enqueue(std::shared_ptr<ProjectBundle> bundle, const ExportConfiguration& configuration,
                  std::optional<std::string> displayName = std::nullopt);
    // Pending: cancelled at once. Running: its exporter is asked to stop; the job stays
    // running until the export ends. Finished or unknown: nothing.
    void cancel(const QUuid& jobID);
    void cancelAll();
    // Removes completed, failed and cancelled jobs; sessionTotal goes back to 0 only when
    // the list becomes empty.
    void clearFinished();

    const std::vector<Job>& jobs() const { return jobs_; }
    int sessionTotal() const { return sessionTotal_; }
    bool isProcessing() const { return isProcessing_; }
    std::optional<Job> runningJob() const;
    int pendingCount() const;
    // The same over any job list: the first running job in list order, the pending ones.
    static std::optional<Job> runningJob(const std::vector<Job>& jobs);
    static int pendingCount(const std::vector<Job>& jobs);
    bool hasActiveWork() const;
    // The mean over all jobs of: running, its progress; finished, 1; pending, 0. 0 when empty.
    double aggregateProgress() const;

    static ExporterFactory defaultExporterFactory();

signals:
    void jobsChanged();
    void sessionTotalChanged();
    void isProcessingChanged();
    // A job was added (after jobsChanged()); the export panel shows itself on it.
    void jobEnqueued();
    // The last pending job has run: nothing is left to do until the next enqueue.
    void ranDry();

private:
    void startWorkerIfNeeded();
    void drainStep();
    std::optional<QUuid> nextPendingID() const;
    void runJob(const QUuid& jobID);
    void finishJob(const QUuid& jobID, const Result<std::filesystem::path, ExporterError>& result);
    void updateProgress(const QUuid& jobID, double value);
    Job* find(const QUuid& jobID);
    void setProcessing(bool processing);

    ExporterFactory makeExporter_;
    std::vector<Job> jobs_;
    int sessionTotal_ = 0;
    bool isProcessing_ = false;
    bool workerActive_ = false;
    std::map<QUuid, std::shared_ptr<ExportRunner>> liveExporters_;
    std::map<QUuid, std::shared_ptr<ProjectBundle>> pendingBundles_;

    // Lets progress reports from the export thread reach this queue only while it exists.
    struct Relay;
    std::shared_ptr<Relay> relay_;
    QThreadPool pool_;   // one thread; last, so it is destroyed (and waited for) first
};
