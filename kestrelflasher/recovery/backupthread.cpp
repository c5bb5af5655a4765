/*
 * Supplies CScriptJob's script writer for a backup, stamped with the current local time; the
 * public overload lets a fixed time be given.
 */
#include "recovery/backupthread.h"

#include "recovery/printwriter.h"

namespace kf {

bool CBackupThread::WriteBackupScript(const QString& path, const QDateTime& now,
                                      QString* error) const {
    return kf::WriteBackupScript(path, now, error);
}

bool CBackupThread::WriteJobScript(const QString& path, QString* error) const {
    return WriteBackupScript(path, QDateTime::currentDateTime(), error);
}

}  // namespace kf
