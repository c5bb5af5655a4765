#include <memory>

#include "command.h"
#include "recovery/flashsession.h"
#include "recovery/printwriter.h"
#include "recovery/restorethread.h"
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
    if (const auto failed = ChoosePhone(args, &serial)) {
        return *failed;
    }
    if (args.size() != 1) {
        return Fail(
            QStringLiteral("usage: restore NAME [--wait [--wait-limit SECONDS]] [-s SERIAL]"), 2);
    }
    const QString name = args.first();
    if (const QString problem = kf::BackupNameProblem(name); !problem.isEmpty()) {
        return Fail(QStringLiteral("cannot restore \"%1\": %2").arg(name, problem));
    }
    kf::PhoneInfo phone;
    phone.nState = kf::phoneConnected;
    phone.strSerial = serial;
    auto job = std::make_unique<kf::CRestoreThread>();
    job->SetPhoneInfo(phone);
    job->SetBackupName(name);
    kf::CRecoverySession session(std::move(job));
    return RunRecoverySession(session, 0, wait);
}

const RegisterCommand registerRestore(
    {"restore", "NAME [--wait [--wait-limit SECONDS]] [-s SERIAL]",
     "have recovery restore the named backup (see: backups); --wait waits for the phone's "
     "return and says whether the restore worked (exit 0 only then)",
     Restore});

}  // namespace
}  // namespace kfcli
