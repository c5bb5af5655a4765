#include <QFileInfo>

#include "command.h"
#include "recovery/brushingromthread.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

int Flash(const QStringList& arguments) {
    QStringList args = arguments;
    QString serial;
    bool backupFirst = true;
    bool wipe = true;
    QString romPath;
    if (const auto failed = ChoosePhone(args, &serial)) {
        return *failed;
    }
    for (const QString& arg : args) {
        if (arg == QLatin1String("--no-backup")) {
            backupFirst = false;
        } else if (arg == QLatin1String("--keep-data")) {
            wipe = false;
        } else if (arg.startsWith(QLatin1String("--")) || !romPath.isEmpty()) {
            return Fail(QStringLiteral("usage: flash ROM.zip [--no-backup] [--keep-data]"), 2);
        } else {
            romPath = arg;
        }
    }
    if (romPath.isEmpty()) {
        return Fail(QStringLiteral("usage: flash ROM.zip [--no-backup] [--keep-data]"), 2);
    }
    const QFileInfo rom(romPath);
    if (!rom.isFile() || !rom.isReadable()) {
        return Fail(QStringLiteral("cannot read the ROM package %1").arg(romPath));
    }
    kf::PhoneInfo phone;
    phone.nState = kf::phoneConnected;
    phone.strSerial = serial;
    phone.strRomPath = rom.absoluteFilePath();
    kf::CBrushingRomThread job;
    job.SetPhoneInfo(phone);
    job.SetOptions(backupFirst, wipe);
    return RunRecoveryJob(job, rom.size());
}

const RegisterCommand registerFlash({"flash", "ROM.zip [--no-backup] [--keep-data] [-s SERIAL]",
                                     "copy a ROM package to the phone and have recovery flash it "
                                     "(backs up and wipes data first unless told not to)",
                                     Flash});

}  // namespace
}  // namespace kfcli
