/*
 * Commands for phones that may be in their bootloader. boot-recovery and install-recovery send an
 * image through fastboot, and reboot restarts a phone through fastboot or adb, depending on where
 * the phone is found. Both image commands go through RunImageAction: it checks the arguments and
 * the file, chooses the bootloader phone and asks CheckBootloaderAction before anything is sent.
 * It then runs the action and waits for recovery through AwaitAndSay. Usage errors return exit
 * code 2 and other failures return Fail's code.
 */
#include <QFileInfo>
#include <QTextStream>

#include "command.h"
#include "devicelink/adbclient.h"
#include "devicelink/bootloaderactions.h"
#include "fastbootphones.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

// Gives, for example, "SERIAL (product, unlocked, slot a)". The product is left out when it is
// empty, an unset lock state is reported as unknown, and the slot appears only on A/B phones.
QString Describe(const kf::BootloaderInfo& info) {
    QString text = info.serial;
    QStringList facts;
    if (!info.product.isEmpty()) {
        facts << info.product;
    }
    facts << (!info.unlocked   ? QStringLiteral("lock state unknown")
              : *info.unlocked ? QStringLiteral("unlocked")
                               : QStringLiteral("locked"));
    if (info.AB()) {
        facts << QStringLiteral("slot %1").arg(info.currentSlot);
    }
    return text + QStringLiteral(" (%1)").arg(facts.join(QStringLiteral(", ")));
}

// Waits for the phone in recovery and prints which one came up; 0 when one did.
int AwaitAndSay(const kf::BootloaderInfo& info, QTextStream& out) {
    // Adb may know the phone by the serialno the bootloader reports; the fastboot serial is used
    // when that is empty.
    const QString adbSerial = info.serialno.isEmpty() ? info.serial : info.serialno;
    out << "Waiting for " << adbSerial << " in recovery..." << Qt::endl;
    const kf::RecoveryCame came = kf::AwaitRecovery(adbSerial, kf::kRecoveryAwaitLimit);
    // Only NotBack is a failure; every other outcome prints its verdict and returns 0.
    if (came == kf::RecoveryCame::NotBack) {
        return Fail(kf::RecoveryCameText(came, false));
    }
    out << "Verdict: " << kf::RecoveryCameText(came, false) << Qt::endl;
    return 0;
}

int RunImageAction(const QStringList& arguments, kf::BootloaderAction action, const char* usage) {
    QStringList args = arguments;
    kf::BootloaderInfo info;
    QString serial;
    if (const auto failed = TakeSerial(args, &serial)) {
        return *failed;
    }
    // After -s has been taken out, exactly one argument must remain, and it must be the image, not
    // an option.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("-"))) {
        return Fail(QString::fromLatin1(usage), 2);
    }
    const QFileInfo image(args.first());
    if (!image.isFile()) {
        return Fail(QStringLiteral("no such image: %1").arg(args.first()));
    }
    // TakeSerial removed -s from the arguments, so it is put back for ChooseBootloaderPhone to
    // find the same phone.
    if (!serial.isEmpty()) {
        args << QStringLiteral("-s") << serial;
    }
    if (const auto failed = ChooseBootloaderPhone(args, &info)) {
        return *failed;
    }
    QTextStream out(stdout);
    out << "Phone: " << Describe(info) << Qt::endl;
    // The check happens before anything is sent; a refusal leaves the phone untouched.
    const kf::BootloaderCheck check =
        kf::CheckBootloaderAction(info, image.absoluteFilePath(), action);
    if (!check.Ok()) {
        return Fail(QStringLiteral("refused: %1").arg(check.Text(false)));
    }
    // The size is rounded up to whole kilobytes: 1025 bytes shows as 2 KB.
    out << "Sending " << image.fileName() << " (" << (image.size() + 1023) / 1024 << " KB)..."
        << Qt::endl;
    const kf::FastbootRun run = kf::RunBootloaderAction(info, image.absoluteFilePath(), action);
    if (!run.Ok()) {
        return Fail(run.Failure(false));
    }
    out << (action == kf::BootloaderAction::BootRecovery
                ? "Booted the image"
                : "Installed the recovery and rebooted into it")
        << Qt::endl;
    // Both actions end with the phone in recovery, so both wait for it.
    return AwaitAndSay(info, out);
}

int BootRecovery(const QStringList& args) {
    return RunImageAction(args, kf::BootloaderAction::BootRecovery,
                          "usage: boot-recovery IMAGE [-s SERIAL]");
}

int InstallRecovery(const QStringList& args) {
    return RunImageAction(args, kf::BootloaderAction::InstallRecovery,
                          "usage: install-recovery IMAGE [-s SERIAL]");
}

int Reboot(const QStringList& arguments) {
    QStringList args = arguments;
    QString serial;
    if (const auto failed = TakeSerial(args, &serial)) {
        return *failed;
    }
    const QStringList targets{QStringLiteral("system"), QStringLiteral("recovery"),
                              QStringLiteral("bootloader"), QStringLiteral("sideload")};
    // At most one target is accepted, and only from the list above.
    if (args.size() > 1 || (args.size() == 1 && !targets.contains(args.first()))) {
        return Fail(
            QStringLiteral("usage: reboot [system|recovery|bootloader|sideload] [-s SERIAL]"), 2);
    }
    const QString target = args.value(0, QStringLiteral("system"));
    // The target "system" becomes an empty word, which the reboot calls and RebootTargetText
    // receive.
    const QString word = target == QLatin1String("system") ? QString() : target;
    QTextStream out(stdout);
    // A phone in its bootloader is driven by fastboot; a running one by adb.
    const bool fastboot = serial.isEmpty() ? !AdbLists() && !kf::FindBootloaderPhones().isEmpty()
                                           : InBootloader(serial);
    if (fastboot) {
        QStringList choose;
        if (!serial.isEmpty()) {
            choose << QStringLiteral("-s") << serial;
        }
        kf::BootloaderInfo info;
        if (const auto failed = ChooseBootloaderPhone(choose, &info)) {
            return *failed;
        }
        // Sideload is refused only after a phone has been chosen, so a missing phone is reported
        // first.
        if (target == QLatin1String("sideload")) {
            return Fail(
                QStringLiteral("a phone in its bootloader cannot go to sideload at once: "
                               "reboot it to recovery and choose \"Apply update from ADB\""));
        }
        const kf::FastbootRun run = kf::FastbootReboot(info.serial, word);
        if (!run.Ok()) {
            return Fail(run.Failure(false));
        }
        out << "Phone " << info.serial << ": " << kf::RebootTargetText(word, false) << Qt::endl;
        // Only a reboot into recovery waits for the phone and reports a verdict.
        return target == QLatin1String("recovery") ? AwaitAndSay(info, out) : 0;
    }
    QStringList choose;
    if (!serial.isEmpty()) {
        choose << QStringLiteral("-s") << serial;
    }
    // ChoosePhone settles the serial, including when none was given.
    if (const auto failed = ChoosePhone(choose, &serial)) {
        return *failed;
    }
    const kf::adb::RebootResult reboot = kf::adb::Reboot(serial, word);
    if (!reboot.accepted) {
        return Fail(QStringLiteral("the phone did not reboot: %1").arg(reboot.error));
    }
    out << "Phone " << serial << ": " << kf::RebootTargetText(word, false) << Qt::endl;
    return 0;
}

const RegisterCommand registerBoot({"boot-recovery", "IMAGE [-s SERIAL]",
                                    "start a recovery image once from the bootloader",
                                    BootRecovery});
const RegisterCommand registerInstall({"install-recovery", "IMAGE [-s SERIAL]",
                                       "install a recovery image into the recovery partition",
                                       InstallRecovery});
const RegisterCommand registerReboot({"reboot", "[system|recovery|bootloader|sideload] [-s SERIAL]",
                                      "restart the phone, from Android or its bootloader", Reboot});

}  // namespace
}  // namespace kfcli
