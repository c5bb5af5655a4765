#include <QFileInfo>
#include <memory>

#include "command.h"
#include "recovery/brushingromthread.h"
#include "recovery/flashsession.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

const QString kUsage = QStringLiteral(
    "usage: flash ROM.zip [--no-backup] [--keep-data] [--wait [--wait-limit SECONDS]] "
    "[-s SERIAL]");

int Flash(const QStringList& arguments) {
    QStringList args = arguments;
    QString serial;
    WaitOption wait;
    if (const auto failed = TakeWaitOption(args, &wait)) {
        return *failed;
    }
    if (const auto failed = ChoosePhone(args, &serial)) {
        return *failed;
    }
    const bool backupFirst = args.removeAll(QStringLiteral("--no-backup")) == 0;
    const bool wipe = args.removeAll(QStringLiteral("--keep-data")) == 0;
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        return Fail(kUsage, 2);
    }
    const QFileInfo rom(args.first());
    kf::PhoneInfo phone;
    phone.nState = kf::phoneConnected;
    phone.strSerial = serial;
    phone.strRomPath = rom.absoluteFilePath();
    auto job = std::make_unique<kf::CBrushingRomThread>();
    job->SetPhoneInfo(phone);
    job->SetOptions(backupFirst, wipe);
    kf::CRecoverySession session(std::move(job));
    return RunRecoverySession(session, rom.size(), wait);
}

const RegisterCommand registerFlash(
    {"flash", "ROM.zip [--no-backup] [--keep-data] [--wait [--wait-limit SECONDS]] [-s SERIAL]",
     "check the phone and package, copy the package and have recovery flash it (backs up and "
     "wipes data first unless told not to); --wait waits for the phone's return and says "
     "whether the install worked (exit 0 only then)",
     Flash});

}  // namespace
}  // namespace kfcli
