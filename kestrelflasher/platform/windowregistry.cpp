/*
 * Keeps one guarded pointer per window slot behind a mutex, so worker threads can post or send
 * messages to whichever window currently fills the slot. QPointer makes a destroyed window read as
 * null.
 */
#include "platform/windowregistry.h"

#include "platform/appmessage.h"

namespace kf {

WindowRegistry g_windowRegistry;
std::atomic<QObject*> g_pMiddleFrm{nullptr};
std::atomic<QObject*> g_pBottomStatusView{nullptr};

void WindowRegistry::Set(WindowSlot slot, QObject* window) {
    std::lock_guard guard(m_lock);
    m_slots[size_t(slot)] = window;
}

void WindowRegistry::Clear(WindowSlot slot, QObject* window) {
    std::lock_guard guard(m_lock);
    // A window going away after another has taken its slot leaves the newer one in place.
    if (m_slots[size_t(slot)] == window) {
        m_slots[size_t(slot)] = nullptr;
    }
}

QObject* WindowRegistry::Get(WindowSlot slot) const {
    std::lock_guard guard(m_lock);
    return m_slots[size_t(slot)].data();
}

void WindowRegistry::Post(WindowSlot slot, unsigned message, quintptr wParam,
                          qintptr lParam) const {
    std::lock_guard guard(m_lock);
    // The slot is read and posted to in one step with respect to Set and Clear.
    PostAppMessage(m_slots[size_t(slot)].data(), message, wParam, lParam);
}

qintptr WindowRegistry::Send(WindowSlot slot, unsigned message, quintptr wParam,
                             qintptr lParam) const {
    // Not under the lock: the receiver may itself touch the registry while handling it.
    return SendAppMessage(Get(slot), message, wParam, lParam);
}

}  // namespace kf
