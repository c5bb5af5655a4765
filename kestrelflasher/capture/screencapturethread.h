#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "capture/androidraw.h"
#include "platform/processrunner.h"

namespace kf {

class AutoResetEvent;
class SharedPhoneInfo;
struct PhoneShape;

// Keeps the phone's screenshot current. Each cycle waits for the shot event, takes the
// phone's framebuffer geometry and a copy of its framebuffer through adb, converts it into the
// record's screenshot and sends WM_SCREENSHOT_READY (0x504) to the phone details window when
// one is registered; then it pauses and signals the event again for the next cycle. Without a
// phone it only waits: the device search signals the event when it has found one.
class ScreenCaptureThread {
public:
    static constexpr int kPauseMs = 3000;
    // Phones of today are captured with screencap, often enough to follow the screen, but only
    // while someone looks at it.
    static constexpr int kLivePauseMs = 1500;  // from the start of one capture to the next
    // The details page's preview box at twice its size (for dense screens); the capture
    // thread scales each frame to fit it.
    static constexpr int kPreviewWidth = 450;
    static constexpr int kPreviewHeight = 662;

    // Whether the live screen is on view (the phone details page); the capture of a phone of
    // today waits while it is not. Callable from any thread.
    static void SetLiveScreenShown(bool shown);
    static bool LiveScreenShown();

    ScreenCaptureThread(SharedPhoneInfo& info, AutoResetEvent& shotEvent);
    ~ScreenCaptureThread();  // stops the thread
    ScreenCaptureThread(const ScreenCaptureThread&) = delete;
    ScreenCaptureThread& operator=(const ScreenCaptureThread&) = delete;

    // Starts the loop; a second call while it runs does nothing.
    void Start();
    // Ends the loop and waits for it: wakes the wait and the pause, and lets a 0x504 the
    // thread is sending to this thread's windows be delivered meanwhile. The shot event is
    // left signalled.
    void Stop();
    bool IsRunning() const { return m_bRunning; }
    void SetPauseForTesting(int ms) { m_pauseMs = ms; }
    // Called on the capture thread when adb says the current phone has gone (offline, not
    // found); the owner starts a device search. The loop then waits for the event. Set it
    // before Start.
    void SetPhoneLostHandler(std::function<void()> handler) { m_onPhoneLost = std::move(handler); }

    // One capture of the phone with this serial. False, with a reason, when the geometry is
    // unusable, the pull fails or the copy is short; `out` keeps its picture then. *phoneGone
    // is set when adb said that the phone has gone.
    static bool CaptureOnce(const QString& serial, const QString& manufacturer, CAndroidRaw& out,
                            QString* error = nullptr, bool* phoneGone = nullptr);
    // One capture the way this phone allows: its framebuffer for a phone that lets the shell
    // read it, else screencap (exec-out from Android 5, else a file on the card, pulled).
    static bool CapturePhone(const PhoneShape& shape, const QString& serial,
                             const QString& manufacturer, CAndroidRaw& out,
                             QString* error = nullptr, bool* phoneGone = nullptr);
    // Whether 32-bit pixels of this maker's phones are taken with their bytes as they stand:
    // true except for "htc" in any case, whose first and third bytes are swapped.
    static bool KeepsByteOrder(const QString& manufacturer);

private:
    // A phone that did not say what it is: exec-out screencap, then screencap through the
    // card, then the framebuffer; the way that worked is kept for the phone.
    static bool CaptureUnsure(const PhoneShape& shape, const QString& serial,
                              const QString& manufacturer, CAndroidRaw& out, QString* error,
                              bool* phoneGone);
    static bool CaptureThroughCard(const PhoneShape& shape, const QString& serial, CAndroidRaw& out,
                                   QString* error, bool* phoneGone);

    void Run();
    // Sleeps between cycles; false when Stop cut it short.
    bool Pause(int ms);
    // Waits until the live screen is shown; false when Stop cut it short.
    bool WaitUntilShown();

    SharedPhoneInfo& m_info;
    AutoResetEvent& m_shotEvent;
    std::atomic<bool> m_bRunning{false};
    std::atomic<int> m_pauseMs{kPauseMs};
    std::function<void()> m_onPhoneLost;
    // Ends the loop's adb call when it stops; one per run of the loop.
    std::unique_ptr<ProcessStop> m_pProcesses;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bFinished = true;  // under m_lock
    std::thread m_thread;
};

}  // namespace kf
