/*
 * Implements the restore command. Wait, phone and method options are taken from the arguments, and
 * the single word left is the backup name. BackupNameProblem checks that name before any job is
 * built. A TWRP path gets a restore-task TWRP job with the phone shape and script file, and any
 * other method gets a script restore thread. The session runs with 0 as the size, where flash
 * passes the ROM's size.
 */
#include <memory>

#include "command.h"
#include "recovery/flashsession.h"
#include "recovery/script/printwriter.h"
#include "recovery/script/restorethread.h"
#include "recovery/twrp/twrpjob.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

int Restore(const QStringList& arguments) {
    QStringList args = arguments;
    QString serial;
    WaitOption wait;
    if (const auto failed = TakeWaitOption(args, &wait)) {
        return *failed;
    }
    if (const auto failed = ChoosePhone(args, &serial, true)) {
        return *failed;
    }
    kf::RecoveryPath path;
    kf::PhoneShape shape;
    if (const auto failed = ChooseMethod(args, serial, kf::RecoveryTask::Restore, &path, &shape)) {
        return *failed;
    }
    // Any extra word, or none, gives the usage text and exit code 2.
    if (args.size() != 1) {
        return Fail(
            QStringLiteral("usage: restore NAME [--method auto|script|twrp|twrp-script] [--wait "
                           "[--wait-limit SECONDS]] [-s SERIAL]"),
            2);
    }
    const QString name = args.first();
    // A non-empty answer is the reason the name is refused, and it ends the command with exit code
    // 1.
    if (const QString problem = kf::BackupNameProblem(name); !problem.isEmpty()) {
        return Fail(QStringLiteral("cannot restore \"%1\": %2").arg(name, problem));
    }
    kf::PhoneInfo phone;
    phone.nState = kf::phoneConnected;
    phone.strSerial = serial;
    std::unique_ptr<kf::CRecoveryJob> job;
    // Only the TWRP method is tested for. The script method, and any other value ChooseMethod
    // returns, uses CRestoreThread.
    if (path.method == kf::RecoveryMethod::Twrp) {
        auto twrp = std::make_unique<kf::CTwrpJob>(kf::RecoveryTask::Restore);
        twrp->SetShape(shape);
        twrp->SetScriptFile(path.twrpScriptFile);
        twrp->SetBackupName(name);
        job = std::move(twrp);
    } else {
        auto script = std::make_unique<kf::CRestoreThread>();
        script->SetBackupName(name);
        job = std::move(script);
    }
    job->SetPhoneInfo(phone);
    kf::CRecoverySession session(std::move(job));
    return RunRecoverySession(session, 0, wait);
}

const RegisterCommand registerRestore(
    {"restore",
     "NAME [--method auto|script|twrp|twrp-script] [--wait [--wait-limit SECONDS]] [-s SERIAL]",
     "have recovery restore the named backup (see: backups); --wait waits for the phone's "
     "return and says whether the restore worked (exit 0 only then)",
     Restore});

}  // namespace
}  // namespace kfcli
