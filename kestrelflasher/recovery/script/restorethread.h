/*
 * Declares the restore job, a script job whose only state is the backup name. CScriptJob's run
 * calls WriteJobScript, which forwards to the public WriteRestoreScript, so that writer can also
 * be called on its own.
 */
#pragma once

#include "recovery/script/scriptjob.h"

namespace kf {

// Has recovery restore the backup folder of the given name from /sdcard/clockworkmod/backup/.
class CRestoreThread : public CScriptJob {
    Q_OBJECT

public:
    explicit CRestoreThread(QObject* parent = nullptr) : CScriptJob(parent) {}
    ~CRestoreThread() override { Wait(); }

    // Set before the job runs; this class does not check the name, so an empty one reaches the
    // script writer as it is.
    void SetBackupName(const QString& name) { m_strBackupName = name; }
    const QString& BackupName() const { return m_strBackupName; }
    bool WriteRestoreScript(const QString& path, QString* error) const;

    RecoveryTask Task() const override { return RecoveryTask::Restore; }
    QString Subject() const override;

protected:
    bool WriteJobScript(const QString& path, QString* error) const override {
        return WriteRestoreScript(path, error);
    }
    PreCopyRequest CheckRequest() const override;

private:
    QString m_strBackupName;
};

}  // namespace kf
