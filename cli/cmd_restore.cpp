#include "command.h"
#include "devicelink/util.h"
#include "recovery/printwriter.h"
#include "recovery/restorethread.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

int Restore(const QStringList& arguments) {
    QStringList args = arguments;
    QString serial;
    if (const auto failed = ChoosePhone(args, &serial)) {
        return *failed;
    }
    if (args.size() != 1) {
        return Fail(QStringLiteral("usage: restore NAME [-s SERIAL]"), 2);
    }
    const QString name = args.first();
    if (const QString problem = kf::BackupNameProblem(name); !problem.isEmpty()) {
        return Fail(QStringLiteral("cannot restore \"%1\": %2").arg(name, problem));
    }
    QStringList names;
    QString error;
    if (!kf::AdbListBackups(serial, names, &error) && !error.isEmpty()) {
        return Fail(QStringLiteral("cannot list the phone's backups: %1").arg(error));
    }
    if (!names.contains(name)) {
        return Fail(
            QStringLiteral("the phone has no backup named \"%1\" (see: backups)").arg(name));
    }
    kf::PhoneInfo phone;
    phone.nState = kf::phoneConnected;
    phone.strSerial = serial;
    kf::CRestoreThread job;
    job.SetPhoneInfo(phone);
    job.SetBackupName(name);
    return RunRecoveryJob(job, 0);
}

const RegisterCommand registerRestore({"restore", "NAME [-s SERIAL]",
                                       "have recovery restore the named backup", Restore});

}  // namespace
}  // namespace kfcli
