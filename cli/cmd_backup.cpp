/*
 * Registers the `backup` command, which asks the phone's recovery to make a backup. The wait
 * options, the phone and the recovery method are taken from a copy of the arguments in that order.
 * Anything left over is a usage error with exit code 2. The chosen method decides which recovery
 * job is built, and a recovery session takes ownership of it and runs it.
 */
#include <memory>

#include "command.h"
#include "recovery/flashsession.h"
#include "recovery/script/backupthread.h"
#include "recovery/twrp/twrpjob.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

int Backup(const QStringList& arguments) {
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
    if (const auto failed = ChooseMethod(args, serial, kf::RecoveryTask::Backup, &path, &shape)) {
        return *failed;
    }
    // Each option parser has removed its own arguments by now, so whatever is left was not
    // understood.
    if (!args.isEmpty()) {
        return Fail(QStringLiteral("usage: backup [--method auto|script|twrp|twrp-script] [--wait "
                                   "[--wait-limit SECONDS]] [-s SERIAL]"),
                    2);
    }
    // Only the connected state and the serial are filled in for the job.
    kf::PhoneInfo phone;
    phone.nState = kf::phoneConnected;
    phone.strSerial = serial;
    std::unique_ptr<kf::CRecoveryJob> job;
    // The Twrp method gets a CTwrpJob with the phone's shape and the script file from the chosen
    // path; every other method uses CBackupThread.
    if (path.method == kf::RecoveryMethod::Twrp) {
        auto twrp = std::make_unique<kf::CTwrpJob>(kf::RecoveryTask::Backup);
        twrp->SetShape(shape);
        twrp->SetScriptFile(path.twrpScriptFile);
        job = std::move(twrp);
    } else {
        job = std::make_unique<kf::CBackupThread>();
    }
    job->SetPhoneInfo(phone);
    // The session takes ownership of the job; the wait options decide whether the run waits for
    // the phone's return.
    kf::CRecoverySession session(std::move(job));
    return RunRecoverySession(session, 0, wait);
}

const RegisterCommand registerBackup(
    {"backup",
     "[--method auto|script|twrp|twrp-script] [--wait [--wait-limit SECONDS]] [-s SERIAL]",
     "have recovery back up the whole phone to its SD card; --wait waits for the phone's return "
     "and says whether the backup worked (exit 0 only then)",
     Backup});

}  // namespace
}  // namespace kfcli
