/*
 * Reports F12 in one of two ways. The desktop watcher takes key events from an input monitor,
 * posts them to the main thread and uses an application-wide event filter only to swallow the key;
 * the application watcher, used when the monitor cannot start, has that same filter do the
 * reporting.
 */
#include "Live/LockKeyWatcher.h"

#include "Platform/X11/InputEventMonitor.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <atomic>

namespace {

const Log lockKeyWatcherLog{"LiveCursorAutoSwitch"};

// Eats F12 on its way to any object of this application; reports it when asked to.
class ApplicationKeyFilter final : public QObject {
public:
    // A filter on the application object sees events before the objects they are meant for.
    // Without an application nothing is installed and nothing is reported.
    explicit ApplicationKeyFilter(LockKeyWatcher::Handler report) : report_(std::move(report))
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // Qt sends ShortcutOverride ahead of the KeyPress it belongs to. It is swallowed but not
        // reported, otherwise one press would count twice.
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F12)
            return QObject::eventFilter(watched, event);
        // Eaten where it first arrives, so each key event is seen here once.
        if (report_ && type != QEvent::ShortcutOverride && !key->isAutoRepeat())
            report_(type == QEvent::KeyPress);
        return true;
    }

private:
    LockKeyWatcher::Handler report_;   // empty when the desktop watcher reports instead
};

class ApplicationWatcher final : public LockKeyWatcher {
public:
    explicit ApplicationWatcher(Handler handler) : filter_(std::move(handler)) {}

private:
    ApplicationKeyFilter filter_;
};

class DesktopWatcher final : public LockKeyWatcher {
public:
    // The filter gets an empty handler: the monitor already sees F12 pressed in this application,
    // and a second report would come from the same press.
    DesktopWatcher(std::unique_ptr<InputEventMonitor> monitor, QObject* context)
        : context_(context), monitor_(std::move(monitor)), filter_({})
    {
    }
    ~DesktopWatcher() override
    {
        // The monitor's callback holds the bare context pointer, so deleting the context first
        // would leave the monitor thread posting to a destroyed object.
        monitor_->stop();   // no handler call after this; calls already queued die with the context
        delete context_;
    }

private:
    QObject* context_;
    std::unique_ptr<InputEventMonitor> monitor_;
    ApplicationKeyFilter filter_;
};

}   // namespace

std::unique_ptr<LockKeyWatcher> LockKeyWatcher::watchApplication(Handler handler)
{
    return std::make_unique<ApplicationWatcher>(std::move(handler));
}

std::unique_ptr<LockKeyWatcher> LockKeyWatcher::watchDesktop(Handler handler)
{
    // Receives the monitor thread's reports on the main thread.
    auto* context = new QObject();
    // The handler is copied into the callback, not moved, because the fallback at the end still
    // needs it.
    auto monitor = InputEventMonitor::start(
        [context, handler](const TapEvent& event) {
            if (event.keyCode != lockKeyCode
                || (event.kind != TapEvent::Kind::keyPress && event.kind != TapEvent::Kind::keyRelease))
                return;
            const bool isDown = event.kind == TapEvent::Kind::keyPress;
            // Queued to the context, which lives on the thread that called watchDesktop. The call
            // carries its own copy of the handler.
            QMetaObject::invokeMethod(context, [handler, isDown] { handler(isDown); }, Qt::QueuedConnection);
        },
        [](int, int) { return false; });
    if (monitor)
        return std::make_unique<DesktopWatcher>(std::move(*monitor), context);
    // No watcher was made to take ownership of the context, so it is freed here.
    delete context;
    static std::atomic<bool> logged{false};
    // exchange returns the earlier value, so only the first caller to get here logs, even if
    // several threads arrive together.
    if (!logged.exchange(true))
        lockKeyWatcherLog.info("F12 works only in this application's windows: the desktop cannot be watched ({})",
                    monitor.error().message);
    return watchApplication(std::move(handler));
}
