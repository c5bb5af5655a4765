/*
 * The backup job: a script job whose script backs up into a folder named after the time the object
 * was made, and that folder is also the subject the verdict looks for.
 */
#include "recovery/script/backupthread.h"

#include "recovery/script/printwriter.h"

namespace kf {

// m_made is fixed here, so the written script and BackupName always name the same folder.
CBackupThread::CBackupThread(QObject* parent)
    : CScriptJob(parent), m_made(QDateTime::currentDateTime()) {}

bool CBackupThread::WriteBackupScript(const QString& path, const QDateTime& now,
                                      QString* error) const {
    return kf::WriteBackupScript(path, now, error);
}

QString CBackupThread::Subject() const {
    return BackupPhonePath(BackupName());
}

bool CBackupThread::WriteJobScript(const QString& path, QString* error) const {
    return WriteBackupScript(path, m_made, error);
}

PreCopyRequest CBackupThread::CheckRequest() const {
    PreCopyRequest request;
    request.task = RecoveryTask::Backup;
    return request;
}

}  // namespace kf
