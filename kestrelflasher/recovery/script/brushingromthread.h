#pragma once

#include <QDateTime>
#include <memory>

#include "recovery/recoveryjob.h"

namespace kf {

class CGetMobileFileSize;

// The flash job: copies the ROM package to /sdcard/KestrelFlasher/, writes the flash script,
// copies it to /cache/recovery/ and reboots the phone into recovery. Reports WM_FLASH_STATUS 2,
// WM_JOB_PROGRESS while the package is copied, 3, 4, 0 and then one WM_JOB_ENDED (JobStatus);
// on failure 1 and one WM_JOB_ENDED, and the phone is not rebooted. Nothing is copied before
// the phone and package passed CheckBeforeCopy; after a failure neither the script nor the
// package stays on the phone.
class CBrushingRomThread : public CRecoveryJob {
    Q_OBJECT

public:
    explicit CBrushingRomThread(QObject* parent = nullptr);
    ~CBrushingRomThread() override;

    void SetOptions(bool backupFirst, bool wipe);

    // The flash script for this job's options and package, written at the given time.
    bool WriteFlashScript(const QString& path, const QDateTime& now, QString* error) const;

    RecoveryTask Task() const override { return RecoveryTask::Flash; }
    QString Subject() const override;

protected:
    void Run() override;
    PreCopyRequest CheckRequest() const override;
    void AfterScriptRemoved() override;

private:
    // True when the phone was handed to recovery.
    bool RunFlash();
    // Empty when the whole package is on the phone (its size there goes to *phoneSize),
    // otherwise why not.
    QString PushRom(const QString& serial, const QString& localPath, const QString& phonePath,
                    qint64* phoneSize);
    // Takes a copied package off the phone again when no script will install it.
    void RemovePackage(const QString& serial, const QString& phonePath);
    void StopPoller();

    bool m_bBackupFirst = true;
    bool m_bWipe = true;
    std::unique_ptr<CGetMobileFileSize> m_pSizePoller;
};

}  // namespace kf
