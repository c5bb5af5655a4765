#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include "command.h"
#include "devicelink/util.h"
#include "recovery/brushingromthread.h"
#include "recovery/flashverdict.h"
#include "recovery/romcheck.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

const QString kUsage = QStringLiteral(
    "usage: flash ROM.zip [--no-backup] [--keep-data] [--wait [--wait-limit SECONDS]]");
// Recovery takes 5 to 15 minutes for a full ROM; past this something is wrong.
constexpr int kDefaultWaitSeconds = 20 * 60;
constexpr int kPollMs = 1000;

bool PhoneListed(const QString& serial) {
    QStringList serials;
    kf::ParseDeviceSerials(kf::AdbDevices(), serials);
    return serials.contains(serial);
}

// Waits until the phone is back with a log of this flash and says what recovery did.
int WaitForVerdict(const QString& serial, const QString& phonePath, const QString& logBefore,
                   int limitSeconds) {
    QTextStream out(stdout);
    out << QStringLiteral("Waiting for the phone to come back from recovery (at most %1 s)...")
               .arg(limitSeconds)
        << Qt::endl;
    const QDeadlineTimer deadline(qint64(limitSeconds) * 1000);
    while (true) {
        if (PhoneListed(serial)) {
            const kf::FlashVerdict verdict = kf::ReadFlashVerdict(serial, phonePath, logBefore);
            switch (verdict.outcome) {
                case kf::FlashVerdict::Installed:
                    out << "Recovery installed the package: the flash worked." << Qt::endl;
                    return 0;
                case kf::FlashVerdict::Failed:
                    return Fail(QStringLiteral("recovery could not install the package: %1")
                                    .arg(verdict.errors.isEmpty()
                                             ? QStringLiteral("its log names no reason")
                                             : verdict.errors.join(QStringLiteral(" / "))));
                case kf::FlashVerdict::NotInstalled:
                    return Fail(
                        QStringLiteral("recovery did not install the package (its log "
                                       "does not mention %1)%2")
                            .arg(phonePath, verdict.errors.isEmpty()
                                                ? QString()
                                                : QStringLiteral(": ") +
                                                      verdict.errors.join(QStringLiteral(" / "))));
                case kf::FlashVerdict::NoFreshLog:
                case kf::FlashVerdict::Unreadable:
                    break;
            }
        }
        if (deadline.hasExpired()) {
            return Fail(QStringLiteral("no verdict: the phone did not come back from recovery "
                                       "with a new log within %1 s; look at the phone")
                            .arg(limitSeconds));
        }
        QThread::msleep(kPollMs);
    }
}

int Flash(const QStringList& arguments) {
    QStringList args = arguments;
    QString serial;
    bool backupFirst = true;
    bool wipe = true;
    bool wait = false;
    int waitLimit = kDefaultWaitSeconds;
    QString romPath;
    if (const auto failed = ChoosePhone(args, &serial)) {
        return *failed;
    }
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--no-backup")) {
            backupFirst = false;
        } else if (arg == QLatin1String("--keep-data")) {
            wipe = false;
        } else if (arg == QLatin1String("--wait")) {
            wait = true;
        } else if (arg == QLatin1String("--wait-limit")) {
            bool ok = false;
            waitLimit = args.value(++i).toInt(&ok);
            if (!ok || waitLimit <= 0) {
                return Fail(kUsage, 2);
            }
        } else if (arg.startsWith(QLatin1String("--")) || !romPath.isEmpty()) {
            return Fail(kUsage, 2);
        } else {
            romPath = arg;
        }
    }
    if (romPath.isEmpty()) {
        return Fail(kUsage, 2);
    }
    const QFileInfo rom(romPath);
    if (const kf::RomPackageProblem problem = kf::CheckRomPackage(romPath);
        problem != kf::RomPackageProblem::None) {
        return Fail(QStringLiteral("cannot flash %1: %2")
                        .arg(romPath, kf::RomPackageProblemText(problem, false)));
    }
    kf::PhoneInfo phone;
    phone.nState = kf::phoneConnected;
    phone.strSerial = serial;
    phone.strRomPath = rom.absoluteFilePath();
    // The log as it is now tells a fresh one from recovery apart from an old one.
    const QString logBefore = wait ? kf::ReadRecoveryLog(serial).value_or(QString()) : QString();
    kf::CBrushingRomThread job;
    job.SetPhoneInfo(phone);
    job.SetOptions(backupFirst, wipe);
    const int handedOver = RunRecoveryJob(job, rom.size());
    if (handedOver != 0 || !wait) {
        return handedOver;
    }
    return WaitForVerdict(serial, kf::PackagePhonePath(phone.strRomPath), logBefore, waitLimit);
}

const RegisterCommand registerFlash(
    {"flash", "ROM.zip [--no-backup] [--keep-data] [--wait [--wait-limit SECONDS]] [-s SERIAL]",
     "copy a ROM package to the phone and have recovery flash it (backs up and wipes data first "
     "unless told not to); --wait waits for the phone's return and says whether the install "
     "worked (exit 0 only then)",
     Flash});

}  // namespace
}  // namespace kfcli
