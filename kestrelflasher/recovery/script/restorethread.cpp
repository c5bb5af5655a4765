/*
 * Gives the restore job its script, its subject (the backup's phone path) and its pre-copy check
 * request, all from the one stored backup name.
 */
#include "recovery/script/restorethread.h"

#include "recovery/script/printwriter.h"

namespace kf {

bool CRestoreThread::WriteRestoreScript(const QString& path, QString* error) const {
    return kf::WriteRestoreScript(path, m_strBackupName, error);
}

QString CRestoreThread::Subject() const {
    return BackupPhonePath(m_strBackupName);
}

PreCopyRequest CRestoreThread::CheckRequest() const {
    PreCopyRequest request;
    request.task = RecoveryTask::Restore;
    request.backupName = m_strBackupName;
    return request;
}

}  // namespace kf
