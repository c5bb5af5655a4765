#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/autoresetevent.h"

namespace kf {

class NotifyTarget;

// Watches the size of a file on the phone while it is being copied and reports each size it
// reads as WM_JOB_PROGRESS (lParam: bytes on the phone). Owned by the flash job, which stops
// it and waits for it.
class CGetMobileFileSize {
public:
    CGetMobileFileSize() = default;
    ~CGetMobileFileSize();
    CGetMobileFileSize(const CGetMobileFileSize&) = delete;
    CGetMobileFileSize& operator=(const CGetMobileFileSize&) = delete;

    // The target must outlive the poller.
    void SetNotifyTarget(const NotifyTarget* target) { m_pTarget = target; }
    void SetSerial(const QString& serial) { m_strSerial = serial; }
    void SetPhonePath(const QString& path) { m_strPhonePath = path; }

    // Calls onStall (on the poller's thread, once) when the file on the phone has not grown for
    // limitMs: a copy that stalls is ended by its owner instead of waiting for ever.
    void SetStallLimit(int limitMs, std::function<void()> onStall);
    bool Stalled() const { return m_bStalled; }

    // Starts polling on a thread of its own; once only.
    void Start();
    // Ends the loop at its next look at the flag, cutting its pause short, and waits until
    // the thread is over: no report comes after this returns.
    void Stop();

    // The size column of one `ls -l` line as decimal text: the field before the date, in the
    // toolbox form (no link count, ISO date) and the busybox form (link count, month and day),
    // with owners as names or numbers. Empty when the line is not a listing.
    static QString ParseListedSize(const QString& listing);

private:
    void Run();

    std::atomic<bool> m_bPolling{true};
    std::atomic<bool> m_bStalled{false};
    int m_stallLimitMs = 0;
    std::function<void()> m_onStall;
    AutoResetEvent m_wake;
    const NotifyTarget* m_pTarget = nullptr;
    QString m_strSerial;
    QString m_strPhonePath;
    std::thread m_thread;
};

}  // namespace kf
