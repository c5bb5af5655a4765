/*
 * Writes the restore job's script for the backup name this thread holds.
 */
#include "recovery/restorethread.h"

#include "recovery/printwriter.h"

namespace kf {

bool CRestoreThread::WriteRestoreScript(const QString& path, QString* error) const {
    return kf::WriteRestoreScript(path, m_strBackupName, error);
}

}  // namespace kf
