/*
 * A flag under a mutex with a condition variable: Set raises it and wakes one waiter, and Wait
 * lowers it again, so each Set releases at most one Wait.
 */
#include "platform/autoresetevent.h"

#include <chrono>

namespace kf {

void AutoResetEvent::Set() {
    {
        std::lock_guard guard(m_lock);
        m_bSignalled = true;
    }
    m_changed.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard guard(m_lock);
    m_bSignalled = false;
}

bool AutoResetEvent::Wait(int timeoutMs) {
    std::unique_lock guard(m_lock);
    auto signalled = [this] { return m_bSignalled; };
    if (timeoutMs < 0) {
        m_changed.wait(guard, signalled);
    } else if (!m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), signalled)) {
        return false;
    }
    // Lowering the flag under the same lock makes taking the signal and resetting it one step.
    m_bSignalled = false;
    return true;
}

bool AutoResetEvent::IsSet() const {
    std::lock_guard guard(m_lock);
    return m_bSignalled;
}

}  // namespace kf
