#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "devicelink/phoneinfo.h"
#include "platform/autoresetevent.h"

namespace kf {

// Sets the connection text of the status strip (its Q_INVOKABLE setConnectionText) and waits
// until the user-interface thread has taken it; does nothing while the strip is not published.
void SetConnectionText(const QString& text);

// The status text of a phone found: maker and model, and the recovery it is in, if any.
QString ConnectedText(const PhoneInfo& phone, bool chinese);

// Finds the current phone: waits for it to settle, takes the phone adb lists in state device,
// probes it once per connection (serial and transport id; a reboot is a new one), publishes the
// record whole and announces the outcome (0x502 or 0x503) to the page frame, the status strip and
// the registry's slots. A phone in adb state `recovery` counts too, probed as a recovery
// (ProbeRecoveryPhone; PhoneShape::mode says whether it is TWRP), and its screen is not taken. At
// most one search runs at a time. A phone that is listed but not ready (unauthorized, no
// permissions, offline) is no phone, but the status text says what to do and 0x503 carries the
// PhoneReadiness in wParam.
class DeviceSearch {
public:
    // The status texts are in the window's language (Chinese) or English.
    DeviceSearch(SharedPhoneInfo& info, AutoResetEvent& shotEvent, bool chinese = true);
    // Waits for a running search; one still pausing or waiting for adb gives up at once (its
    // adb is killed) and announces nothing.
    ~DeviceSearch();
    DeviceSearch(const DeviceSearch&) = delete;
    DeviceSearch& operator=(const DeviceSearch&) = delete;

    // Starts a search on its own thread, unless one runs.
    void StartDeviceSearch();
    // The search itself, on the calling thread; returns at once when another one runs.
    void RunSearch();
    bool IsBusy() const { return m_bBusy.load(); }

    // Forgets what the current connection's probe learnt and searches: the phone is probed
    // again and su asked once more (the user may have allowed root meanwhile).
    void AskRootAgain();

    // The settling pause (3000 ms); tests and the command-line tool shorten it.
    void SetPauseForTesting(int ms) { m_pauseMs = ms; }

private:
    struct Stop;
    struct DoneToken;

    bool TryBegin();
    // Searches, and once more while requests came in after the device list was read.
    void SearchUntilCurrent();
    void Search();
    // Announces a text on the status strip; false when the search is being stopped.
    bool ShowConnectionText(const QString& text);

    SharedPhoneInfo& m_info;
    AutoResetEvent& m_shotEvent;
    const bool m_bChinese;
    // The busy flag is tested and set under m_requestLock together with the two below.
    std::atomic<bool> m_bBusy{false};
    std::mutex m_requestLock;
    // Set once the running search has read the device list: a request after that point may
    // concern a change it did not see, so one more search follows it.
    bool m_bListed = false;
    bool m_bRerun = false;
    std::atomic<int> m_pauseMs{3000};
    // What the probe learnt of the connected phone, by serial and transport id: a later search
    // of the same connection publishes it again without asking the phone. Search thread only,
    // but for the forget flag.
    QString m_connectionKey;
    PhoneInfo m_connected;
    std::atomic<bool> m_forgetConnection{false};
    std::shared_ptr<Stop> m_stop;
    std::mutex m_threadLock;
    std::thread m_thread;
};

}  // namespace kf
