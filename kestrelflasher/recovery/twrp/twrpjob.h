#pragma once

#include <mutex>
#include <optional>

#include "recovery/recoveryjob.h"

namespace kf {

// Flash, backup or restore through TWRP, run live: the phone reboots into recovery (unless it
// is there already), the job waits for TWRP's own adb and makes sure it is TWRP before it
// touches anything, then sends the package and runs each statement through TWRP's `twrp`
// command, judging TWRP's own answer, and brings the phone back to Android. A recovery that is
// not TWRP changes nothing: the phone is restarted and the job fails saying so. No script file
// is written on this path.
//
// SetScriptFile(true) keeps the older way for a phone known to run TWRP when the user asks for
// it: the statements go into openrecoveryscript (put in place with root) and the phone reboots
// into TWRP, which runs them; any outcome but success has the script taken back.
//
// Reports Rebooting, Copying, WM_JOB_PROGRESS, Copied (flash), HandedOver and one
// WM_JOB_ENDED; on failure Failed, and neither a script nor a copied package stays behind.
class CTwrpJob : public CRecoveryJob {
    Q_OBJECT

public:
    explicit CTwrpJob(RecoveryTask task, QObject* parent = nullptr);
    ~CTwrpJob() override;

    // How root is reached and whether the phone has /cache, from the probe.
    void SetShape(const PhoneShape& shape) { m_shape = shape; }
    // Flash: back up first and wipe data, cache and dalvik before the install.
    void SetOptions(bool backupFirst, bool wipe);
    // The openrecoveryscript way instead of the live one.
    void SetScriptFile(bool on) { m_bScriptFile = on; }
    bool ScriptFile() const { return m_bScriptFile; }
    // Restore: the backup's folder name in TWRP/BACKUPS/<serial>/.
    void SetBackupName(const QString& name) { m_backupName = name; }

    RecoveryTask Task() const override { return m_task; }
    // What TWRP's log names: the package's path on the phone, or the backup's name.
    QString Subject() const override;
    RecoveryMethod Method() const override { return RecoveryMethod::Twrp; }
    bool CachePresent() const override { return m_shape.cacheRecovery && !m_shape.ab; }
    std::optional<RecoveryVerdict> LiveVerdict() const override;
    SuFlavour Su() const { return m_shape.su; }

protected:
    void Run() override;
    PreCopyRequest CheckRequest() const override;

private:
    bool RunJob();
    bool RunScriptFile();
    bool RunLive();
    // Copies the package to the card and checks the copy; false once the job has failed. Live,
    // the size poller watches the copy with the stall limit, and a failure restarts Android.
    bool CopyPackage(bool live);
    // Runs one statement through `twrp`; the verdict of what TWRP answered.
    RecoveryVerdict RunStatement(const QString& statement, RecoveryTask judgedAs);
    // Restarts Android from TWRP (or any recovery) and waits until it is back.
    void BringBack();
    void SetLiveVerdict(const RecoveryVerdict& verdict);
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
    bool m_bScriptFile = false;
    QString m_packagePhonePath;
    mutable std::mutex m_verdictLock;
    std::optional<RecoveryVerdict> m_live;
};

// Takes TWRP's openrecoveryscript off the phone as root and confirms it is gone; false when it
// may still be there. Runs adb.
bool RemoveTwrpScriptFile(const QString& serial, SuFlavour su, bool cachePresent);

}  // namespace kf
