#pragma once

#include "recovery/recoveryjob.h"

namespace kf {

// A job that only hands recovery a script: writes it, copies it to /cache/recovery/ and
// reboots the phone into recovery. Reports WM_JOB_PROGRESS 50 once the script is written, 100
// once the reboot was asked for, then WM_JOB_ENDED; on failure WM_FLASH_STATUS 1 and
// WM_JOB_ENDED, and the phone is not rebooted.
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
