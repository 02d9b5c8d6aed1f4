#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <map>

class Announcer;
class ExportQueue;
class ExportQueuePanelController;
class JobRow;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The export queue panel's content, 360 × 440: a header (title, active count, pin, clear
// finished, close), a divider, and the jobs in queue order or an empty state. Follows the
// queue's jobsChanged and the controller's pin live; rows keep their widgets across
// redraws, so a job's state change is seen as a change and announced once.
class ExportQueueView : public QWidget {
    Q_OBJECT
public:
    ExportQueueView(ExportQueue& queue, ExportQueuePanelController& controller, Announcer& announcer,
                    QWidget* parent = nullptr);
    ~ExportQueueView() override;

    static constexpr int panelWidth = 360;
    static constexpr int panelHeight = 440;

    // The job rows in the order they are shown.
    QList<QWidget*> rows() const;

private:
    void refresh();
    void refreshPin();

    QPointer<ExportQueue> queue_;
    ExportQueuePanelController& controller_;
    Announcer& announcer_;
    QLabel* count_ = nullptr;
    QToolButton* pin_ = nullptr;
    QToolButton* clear_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* emptyState_ = nullptr;
    std::map<QUuid, JobRow*> rows_;
};
