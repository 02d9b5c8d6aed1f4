#include "Support/AppClock.h"

#include <QTimer>

#include <algorithm>

namespace {

// The timer itself is Qt's self-deleting single shot; the handle only disarms it. So an
// action may destroy its own handle (a reconnect that cancels the pending reconnect)
// without deleting the timer that is calling it.
class TimerAction final : public AppClock::Scheduled {
public:
    TimerAction(std::chrono::milliseconds delay, std::function<void()> action) : armed_(std::make_shared<bool>(true))
    {
        QTimer::singleShot(std::max(delay, std::chrono::milliseconds{0}), Qt::PreciseTimer,
                           [armed = armed_, action = std::move(action)] {
                               if (*armed) {
                                   *armed = false;
                                   action();
                               }
                           });
    }
    ~TimerAction() override { *armed_ = false; }

private:
    std::shared_ptr<bool> armed_;
};

class SystemClock final : public AppClock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
    Date date() const override { return std::chrono::system_clock::now(); }
    std::unique_ptr<Scheduled> schedule(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        return std::make_unique<TimerAction>(delay, std::move(action));
    }
};

}   // namespace

AppClock& AppClock::system()
{
    static SystemClock clock;
    return clock;
}
