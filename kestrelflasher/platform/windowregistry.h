#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <atomic>
#include <mutex>

namespace kf {

enum WindowSlot { slotMarket = 0, slotFlashWizard = 1, slotRestoreDlg = 2, slotPhoneDetails = 3 };

// Where worker threads find the windows they report to. Windows fill their slot when they are
// set up and clear it when they go; an empty slot receives nothing.
class WindowRegistry {
public:
    void Set(WindowSlot slot, QObject* window);
    // Clears the slot only if it still holds this window.
    void Clear(WindowSlot slot, QObject* window);
    QObject* Get(WindowSlot slot) const;
    void Post(WindowSlot slot, unsigned message, quintptr wParam = 0, qintptr lParam = 0) const;
    qintptr Send(WindowSlot slot, unsigned message, quintptr wParam = 0, qintptr lParam = 0) const;

private:
    mutable std::mutex m_lock;
    std::array<QPointer<QObject>, 4> m_slots;
};

extern WindowRegistry g_windowRegistry;

// Two panes of the main frame that the device search and the jobs report to, published by the
// main frame when it creates them: the page frame and the status strip.
extern std::atomic<QObject*> g_pMiddleFrm;
extern std::atomic<QObject*> g_pBottomStatusView;

}  // namespace kf
