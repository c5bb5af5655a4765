#pragma once

#include "recovery/recoveryjob.h"

namespace kf {

// Flash, backup or restore through TWRP: the package goes to the card as on the script path,
// the statements go into TWRP's openrecoveryscript (put in place with root, as only root may
// write there), and the phone reboots into TWRP, which runs them and reboots when they all
// worked. Reports as the script path's jobs do: Copying, WM_JOB_PROGRESS, Copied (flash),
// Rebooting, HandedOver, one WM_JOB_ENDED; on failure Failed, and neither the script nor a
// copied package stays behind.
class CTwrpJob : public CRecoveryJob {
    Q_OBJECT

public:
    explicit CTwrpJob(RecoveryTask task, QObject* parent = nullptr);
    ~CTwrpJob() override;

    // How root is reached and whether the phone has /cache, from the probe.
    void SetShape(const PhoneShape& shape) { m_shape = shape; }
    // Flash: back up first and wipe data, cache and dalvik before the install.
    void SetOptions(bool backupFirst, bool wipe);
    // Restore: the backup's folder name in TWRP/BACKUPS/<serial>/.
    void SetBackupName(const QString& name) { m_backupName = name; }

    RecoveryTask Task() const override { return m_task; }
    // What TWRP's log names: the package's path on the phone, or the backup's name.
    QString Subject() const override;
    RecoveryMethod Method() const override { return RecoveryMethod::Twrp; }
    bool CachePresent() const override { return m_shape.cacheRecovery && !m_shape.ab; }

protected:
    void Run() override;
    PreCopyRequest CheckRequest() const override;

private:
    bool RunJob();
    QStringList Statements(QString* error) const;
    // The shell words that run `words` as root on this phone.
    QStringList AsRoot(const QStringList& words) const;
    // Copies the written script to TWRP's place through the card; false (failed, cleaned up)
    // when it is not there afterwards.
    bool PlaceScript(const QString& localPath);
    bool RemoveTwrpScript();
    bool FailAfterTwrpScript(const QString& reason, const QString& chineseReason = {});
    void RemovePackage();

    const RecoveryTask m_task;
    PhoneShape m_shape;
    bool m_bBackupFirst = false;
    bool m_bWipe = false;
    QString m_backupName;  // restore: given; backup: named at the start
    bool m_packageCopied = false;
};

}  // namespace kf
