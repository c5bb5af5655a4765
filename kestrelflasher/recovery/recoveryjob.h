#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "devicelink/phoneinfo.h"
#include "recovery/notifytarget.h"

class QTemporaryDir;

namespace kf {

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
    // Why the job failed, in words for the user; set before it reports WM_FLASH_STATUS 1, so
    // the window can read it when that message arrives.
    QString FailureReason() const;

protected:
    explicit CRecoveryJob(QObject* parent = nullptr);

    // The whole job, on its own thread; ends with Finish().
    virtual void Run() = 0;

    const QString& Serial() const { return m_strSerial; }
    const QString& RomPath() const { return m_strRomPath; }
    void Notify(unsigned message, quintptr wParam = 0, qintptr lParam = 0) const;
    const NotifyTarget& Target() const { return m_target; }

    // The job's own extendedcommand, in its private scratch folder.
    QString ScriptPath() const;

    // Says why, reports WM_FLASH_STATUS 1 and returns false.
    bool Fail(const QString& reason);
    // Empty when adb reported a completed transfer and the phone lists the file with the local
    // size; otherwise why the copy failed. The size found on the phone goes to *phoneSize.
    QString CheckPushed(const QString& adbOutput, const QString& localPath,
                        const QString& phonePath, qint64* phoneSize = nullptr) const;
    // Copies the written script into /cache/recovery/ and removes the local copy.
    bool SendScript(const QString& path);
    bool RebootToRecovery();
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
    std::thread m_thread;
};

}  // namespace kf
