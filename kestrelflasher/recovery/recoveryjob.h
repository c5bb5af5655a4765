#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "devicelink/phoneinfo.h"
#include "platform/appmessage.h"
#include "platform/processrunner.h"
#include "recovery/notifytarget.h"
#include "recovery/packagemetadata.h"
#include "recovery/precopycheck.h"
#include "recovery/recoverypath.h"
#include "recovery/recoveryverdict.h"

class QTemporaryDir;

namespace kf {

// What a job reports as WM_FLASH_STATUS (wParam); the numbers are the message's own.
enum class JobStatus : int {
    HandedOver = 0,  // the phone was rebooted into recovery with the script
    Failed = 1,      // FailureReason() says why; nothing is left behind unless it says so
    Copying = 2,     // the check passed; the package goes to the phone
    Copied = 3,
    Rebooting = 4,  // the script is on the phone; the reboot follows
    // Sideload on a phone whose adbd would not reboot into sideload: it is in recovery, where
    // the user chooses "Apply update from ADB".
    ChooseApplyFromAdb = 5,
};
// A copy whose file on the phone has not grown for this long is ended (scaled as adb's limits).
constexpr int kPushStallMs = 60 * 1000;

// The status a WM_FLASH_STATUS message carries.
inline JobStatus JobStatusOf(quintptr wParam) {
    return JobStatus(int(wParam));
}

// What the flash, backup and restore jobs share: the window they report to, the phone they
// work on, a private scratch folder for their script, and the claim that keeps every other
// recovery job (in this program or another) off the same phone while they run.
//
// Set-up: construct, SetNotifyWindow, SetPhoneInfo, the job's own setters, SetAutoDelete,
// Start. A job that Start refused never ran and belongs to the caller.
//
// The job runs on a thread of its own; the object lives on the thread that created it.
class CRecoveryJob : public QObject {
    Q_OBJECT

public:
    ~CRecoveryJob() override;

    void SetNotifyWindow(QObject* window);
    // Takes what the job needs from the record now; later changes to the record do not
    // reach a job that was set up.
    void SetPhoneInfo(const PhoneInfo& phone);
    void SetPhoneInfo(const SharedPhoneInfo& shared) { SetPhoneInfo(shared.Snapshot()); }
    // The object deletes itself once its thread has ended, on the thread that created it
    // (which must run an event loop). Never touch it after its WM_JOB_ENDED.
    void SetAutoDelete(bool on) { m_bAutoDelete = on; }

    // Claims the phone and starts the thread. False, with the reason in *error and nothing
    // started or reported, when another recovery job holds the phone or the scratch folder
    // cannot be made.
    bool Start(QString* error = nullptr);
    bool IsRunning() const { return m_bRunning; }
    // Waits until the job's thread has ended. Destroying a running job waits as well.
    void Wait();
    // Ends the job's adb at once (a copy included); the job then cleans up and ends. Any
    // thread.
    void Stop();
    // Every job of this process that is running now, for a window that closes.
    static bool AnyRunning();
    // Stops them all and waits until each has cleaned up and ended (at most limitMs).
    static bool StopAllAndWait(int limitMs);
    // The verdict a job reached itself, where it watched recovery do the work (TWRP run live);
    // nothing for a job that hands the phone over and leaves the judging to the wait.
    virtual std::optional<RecoveryVerdict> LiveVerdict() const { return std::nullopt; }
    // Whether the job rebooted the phone (into recovery or back) before it ended.
    bool Rebooted() const { return m_bRebooted; }
    // Why the job failed, in words for the user (Chinese for the window where we have them);
    // set before it reports JobStatus::Failed, so the window can read it when that arrives.
    QString FailureReason(bool chinese = false) const;
    // The check's refusal when that is why the job failed (nothing was copied or rebooted).
    PreCopyResult Refusal() const;
    // The recovery log as it was right before the reboot, for the verdict.
    RecoveryLog Baseline() const;
    // What recovery is asked to do, and the path its log names while doing it.
    virtual RecoveryTask Task() const = 0;
    virtual QString Subject() const = 0;
    // The way into recovery; its verdict is read the same way.
    virtual RecoveryMethod Method() const { return RecoveryMethod::Script; }
    // Whether the phone has a /cache partition, where recovery keeps its script and logs.
    virtual bool CachePresent() const { return true; }
    // The phone's build before a job that is judged by the build after.
    virtual BuildIdentity BuildBefore() const { return {}; }
    const QString& Serial() const { return m_strSerial; }
    // The package on this computer (flash); empty for the other jobs.
    const QString& PackagePath() const { return m_strRomPath; }

protected:
    explicit CRecoveryJob(QObject* parent = nullptr);

    // The whole job, on its own thread; ends with Finish().
    virtual void Run() = 0;

    const QString& RomPath() const { return m_strRomPath; }
    void Notify(unsigned message, quintptr wParam = 0, qintptr lParam = 0) const;
    const NotifyTarget& Target() const { return m_target; }

    // The job's own extendedcommand, in its private scratch folder.
    QString ScriptPath() const;

    // For a job that reads its baseline log its own way.
    void SetBaseline(const RecoveryLog& baseline);
    // Says why, reports JobStatus::Failed and returns false.
    bool Fail(const QString& reason, const QString& chineseReason = {});
    void Report(JobStatus status) const { Notify(WM_FLASH_STATUS, quintptr(status)); }
    // The check before anything is copied; false (failed and reported) on a refusal.
    bool CheckPhone();
    virtual PreCopyRequest CheckRequest() const = 0;
    bool StopRequested() const { return m_stop.Stopped(); }
    // Ends the job's adb because its copy stalled; the failure then says so.
    void StopStalled();
    bool Stalled() const { return m_bStalled; }
    // Fails a copy that was stopped, by the user or by the stall limit.
    bool FailStopped();
    void NoteRebooted() { m_bRebooted = true; }
    // Empty when adb reported a completed transfer and the phone lists the file with the local
    // size; otherwise why the copy failed. The size found on the phone goes to *phoneSize.
    QString CheckPushed(const QString& adbOutput, const QString& localPath,
                        const QString& phonePath, qint64* phoneSize = nullptr) const;
    // Copies the written script into /cache/recovery/ and removes the local copy. On failure
    // the script is taken off the phone again (see RemoveScript) and the job has failed.
    bool SendScript(const QString& path);
    // Records the baseline log, then reboots; a reboot that fails takes the script back.
    bool RebootToRecovery();
    // Takes the script off the phone and confirms it is gone, even after Stop(). False when
    // it may still be there: recovery would run it at its next start.
    bool RemoveScript();
    // Fails with the reason, after taking the script back; the text says so when it stays.
    bool FailAfterScript(const QString& reason, const QString& chineseReason = {});
    // Called once the script is confirmed gone after a failure: what the script would have
    // used can go too.
    virtual void AfterScriptRemoved() {}
    // Gives the phone free for other jobs, then reports WM_JOB_ENDED. The last step of run().
    void Finish();

private:
    NotifyTarget m_target;
    QString m_strSerial;
    QString m_strRomPath;
    std::unique_ptr<QTemporaryDir> m_scratch;
    int m_phoneLock = -1;
    bool m_bStarted = false;
    bool m_bAutoDelete = false;
    std::atomic<bool> m_bRunning{false};
    mutable std::mutex m_failureLock;
    QString m_strFailure;
    QString m_strFailureChinese;
    PreCopyResult m_refusal;
    RecoveryLog m_baseline;
    ProcessStop m_stop;
    std::atomic<bool> m_bStalled{false};
    std::atomic<bool> m_bRebooted{false};
    std::thread m_thread;
};

}  // namespace kf
