#pragma once

#include <QDateTime>

#include "recovery/script/printwriter.h"
#include "recovery/script/scriptjob.h"

namespace kf {

// Has recovery back up the whole phone into a new folder under /sdcard/clockworkmod/backup/
// named after the local time the job was made.
class CBackupThread : public CScriptJob {
    Q_OBJECT

public:
    explicit CBackupThread(QObject* parent = nullptr);
    // The running thread calls this class's script writer: it must end before this part goes.
    ~CBackupThread() override { Wait(); }

    bool WriteBackupScript(const QString& path, const QDateTime& now, QString* error) const;
    // The folder the backup goes to.
    QString BackupName() const { return BackupNameForTime(m_made); }

    RecoveryTask Task() const override { return RecoveryTask::Backup; }
    QString Subject() const override;

protected:
    bool WriteJobScript(const QString& path, QString* error) const override;
    PreCopyRequest CheckRequest() const override;

private:
    const QDateTime m_made;
};

}  // namespace kf
