#pragma once

#include <QDateTime>

#include "recovery/scriptjob.h"

namespace kf {

// Has recovery back up the whole phone into a new folder under /sdcard/clockworkmod/backup/
// named after the local time.
class CBackupThread : public CScriptJob {
    Q_OBJECT

public:
    explicit CBackupThread(QObject* parent = nullptr) : CScriptJob(parent) {}
    // The running thread calls this class's script writer: it must end before this part goes.
    ~CBackupThread() override { Wait(); }

    bool WriteBackupScript(const QString& path, const QDateTime& now, QString* error) const;

protected:
    bool WriteJobScript(const QString& path, QString* error) const override;
};

}  // namespace kf
