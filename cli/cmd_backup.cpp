#include "command.h"
#include "recovery/backupthread.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

int Backup(const QStringList& arguments) {
    QStringList args = arguments;
    QString serial;
    if (const auto failed = ChoosePhone(args, &serial)) {
        return *failed;
    }
    if (!args.isEmpty()) {
        return Fail(QStringLiteral("usage: backup [-s SERIAL]"), 2);
    }
    kf::PhoneInfo phone;
    phone.nState = kf::phoneConnected;
    phone.strSerial = serial;
    kf::CBackupThread job;
    job.SetPhoneInfo(phone);
    return RunRecoveryJob(job, 0);
}

const RegisterCommand registerBackup({"backup", "[-s SERIAL]",
                                      "have recovery back up the whole phone to its SD card",
                                      Backup});

}  // namespace
}  // namespace kfcli
