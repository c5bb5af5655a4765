#pragma once

#include "recovery/recoveryjob.h"

namespace kf {

// A job that only hands recovery a script: checks the phone, writes the script, copies it to
// /cache/recovery/ and reboots the phone into recovery. Reports WM_JOB_PROGRESS 50 once the
// script is written, 100 once the reboot was asked for, then WM_JOB_ENDED; on failure
// JobStatus::Failed and WM_JOB_ENDED, the phone is not rebooted and no script stays on it.
class CScriptJob : public CRecoveryJob {
    Q_OBJECT

protected:
    explicit CScriptJob(QObject* parent) : CRecoveryJob(parent) {}

    virtual bool WriteJobScript(const QString& path, QString* error) const = 0;
    void Run() override;

private:
    bool RunScriptJob();
};

}  // namespace kf
