#pragma once

#include <condition_variable>
#include <mutex>

namespace kf {

// An event that stays signalled until one waiter takes it, then resets itself.
class AutoResetEvent {
public:
    void Set();
    void Reset();
    // Waits until signalled; false when the time ran out. A negative time waits forever.
    bool Wait(int timeoutMs = -1);
    bool IsSet() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bSignalled = false;
};

}  // namespace kf
