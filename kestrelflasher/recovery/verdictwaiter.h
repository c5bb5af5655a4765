#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <thread>

#include "platform/processrunner.h"
#include "recovery/flashsession.h"

namespace kf {

// Waits for a handed-over job's verdict on a thread of its own and hands it to a callback on
// the thread that owns the waiter (a window's). Stopping or destroying the waiter ends the wait
// and its adb at once; no callback comes after.
class CVerdictWaiter : public QObject {
public:
    using Callback = std::function<void(const RecoveryVerdict&)>;

    explicit CVerdictWaiter(QObject* parent = nullptr);
    ~CVerdictWaiter() override;

    // Starts a wait, ending one still under way first.
    void Start(const VerdictRequest& request, int limitSeconds, Callback done);
    void Stop();
    bool IsWaiting() const { return m_thread.joinable() && !m_stop->Stopped(); }

private:
    std::unique_ptr<ProcessStop> m_stop;
    std::thread m_thread;
    quint64 m_generation = 0;  // touched on the owner's thread only
};

}  // namespace kf
