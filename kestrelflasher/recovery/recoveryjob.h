#pragma once

#include <QString>
#include <QThread>
#include <memory>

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
class CRecoveryJob : public QThread {
    Q_OBJECT

public:
    ~CRecoveryJob() override;

    void SetNotifyWindow(QObject* window);
    // Takes what the job needs from the record now; later changes to the record do not
    // reach a job that was set up.
    void SetPhoneInfo(const PhoneInfo& phone);
    void SetPhoneInfo(const SharedPhoneInfo& shared) { SetPhoneInfo(shared.Snapshot()); }
    // The object deletes itself after its thread ended, on the thread that created it (which
    // must run an event loop). Never touch it after its WM_JOB_ENDED.
    void SetAutoDelete(bool on);

    // Claims the phone and starts the thread. False, with the reason in *error and nothing
    // started or reported, when another recovery job holds the phone or the scratch folder
    // cannot be made.
    bool Start(QString* error = nullptr);

signals:
    // Why the job failed, in words for the user; emitted on the job's thread right before it
    // reports WM_FLASH_STATUS 1.
    void failed(const QString& reason);

protected:
    explicit CRecoveryJob(QObject* parent = nullptr);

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
};

}  // namespace kf
