/*
 * Runs a script job on its worker: phone check, script written to ScriptPath, script sent, then a
 * reboot into recovery, with Finish called after every outcome.
 */
#include "recovery/script/scriptjob.h"

#include <QFile>

#include "platform/appmessage.h"

namespace kf {

void CScriptJob::Run() {
    RunScriptJob();
    Finish();
}

bool CScriptJob::RunScriptJob() {
    if (Serial().isEmpty()) {
        return Fail(QStringLiteral("no phone is connected"), QStringLiteral("没有连接手机"));
    }
    if (!CheckPhone()) {
        return false;
    }
    const QString path = ScriptPath();
    QString error;
    if (!WriteJobScript(path, &error)) {
        // A script that failed to write is deleted at once, so no partial file is left at the
        // local path.
        QFile::remove(path);
        return Fail(error);
    }
    Notify(WM_JOB_PROGRESS, 0, 50);
    if (!SendScript(path) || !RebootToRecovery()) {
        return false;
    }
    Notify(WM_JOB_PROGRESS, 0, 100);
    return true;
}

}  // namespace kf
