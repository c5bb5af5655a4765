/*
 * Decides whether a recovery image may go to a phone in its bootloader, sends it with fastboot and
 * waits for the phone to show up in recovery over adb, with an English or a Chinese text for each
 * outcome. CheckBootloaderAction runs before RunBootloaderAction and returns only the first
 * refusal, in a fixed order; Text turns that refusal into a message. AwaitRecovery then polls
 * adb's device list until the phone appears in recovery, the limit passes or the caller stops it.
 */
#include "devicelink/bootloaderactions.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "devicelink/adbclient.h"
#include "devicelink/util.h"
#include "parsers/bootimage.h"
#include "recovery/twrp/twrpdetect.h"

namespace kf {

QString BootloaderCheck::Text(bool chinese) const {
    // Texts for the two size refusals and OtherProduct insert detail; NotBootImage words
    // imageProblem in the chosen language. None, and any value not listed, give an empty text.
    switch (refusal) {
        case BootloaderRefusal::None:
            return {};
        case BootloaderRefusal::NoRecoveryPartition:
            return chinese ? QStringLiteral(
                                 "这部手机没有recovery分区（A/B分区的手机把恢复模式放在boot"
                                 "分区中），不能安装恢复镜像；请改用“临时启动恢复镜像”。"
                                 "把恢复镜像刷入boot会让手机失去系统内核。")
                           : QStringLiteral(
                                 "this phone has no recovery partition (A/B phones keep "
                                 "their recovery inside boot), so a recovery image "
                                 "cannot be installed; use boot-recovery to start it "
                                 "once instead. Flashing it to boot would leave the "
                                 "phone without a system kernel.");
        case BootloaderRefusal::Locked:
            return chinese ? QStringLiteral(
                                 "手机的Bootloader已锁定，不能启动或刷入镜像。解锁需按手机厂商的"
                                 "步骤进行（通常在开发者选项中允许OEM解锁，再在手机上确认），"
                                 "解锁会清除手机上的全部数据。本程序不会替您解锁。")
                           : QStringLiteral(
                                 "the bootloader is locked: nothing can be booted or "
                                 "flashed. Unlocking follows the maker's steps "
                                 "(usually: allow OEM unlocking in the developer "
                                 "options, then confirm on the phone) and wipes all "
                                 "data on the phone. This program never unlocks it.");
        case BootloaderRefusal::LockUnknown:
            return chinese ? QStringLiteral("Bootloader没有说明是否已解锁，为安全起见不发送镜像。")
                           : QStringLiteral(
                                 "the bootloader does not say whether it is unlocked; "
                                 "nothing is sent");
        case BootloaderRefusal::NotBootImage:
            return chinese ? QStringLiteral("镜像不能使用：%1")
                                 .arg(BootImageProblemText(imageProblem, true))
                           : QStringLiteral("the image cannot be used: %1")
                                 .arg(BootImageProblemText(imageProblem, false));
        case BootloaderRefusal::LargerThanPartition:
            return chinese ? QStringLiteral("镜像比手机的分区大（%1）。").arg(detail)
                           : QStringLiteral("the image is larger than the phone's partition (%1)")
                                 .arg(detail);
        case BootloaderRefusal::LargerThanDownload:
            return chinese
                       ? QStringLiteral("镜像超过了Bootloader一次能接收的大小（%1）。").arg(detail)
                       : QStringLiteral(
                             "the image is larger than the bootloader takes in one "
                             "download (%1)")
                             .arg(detail);
        case BootloaderRefusal::OtherProduct:
            return chinese ? QStringLiteral("镜像是为另一部手机制作的（%1）。").arg(detail)
                           : QStringLiteral("the image is made for another phone (%1)").arg(detail);
    }
    return {};
}

BootloaderCheck CheckBootloaderAction(const BootloaderInfo& info, const QString& imagePath,
                                      BootloaderAction action) {
    // Checks run in this order: a recovery partition for an install, which is known without the
    // lock state, then the lock, the image's format, the two sizes and the board. The first
    // failure is returned and the rest are not checked.
    const bool install = action == BootloaderAction::InstallRecovery;
    if (install && !info.recoveryPartition) {
        return {BootloaderRefusal::NoRecoveryPartition, {}};
    }
    // An unknown lock state refuses just as a locked one does, but with its own text.
    if (!info.unlocked.has_value()) {
        return {BootloaderRefusal::LockUnknown, {}};
    }
    if (!*info.unlocked) {
        return {BootloaderRefusal::Locked, {}};
    }
    const BootImageCheck image = CheckBootImageFile(imagePath);
    if (!image.Ok()) {
        return {BootloaderRefusal::NotBootImage, {}, image.problem};
    }
    const qint64 size = QFileInfo(imagePath).size();
    // The partition depends on the action: the recovery size for an install, the boot size for a
    // boot. A size of 0 or less is unknown and skips the check; a 40000000-byte image against
    // 32000000 gives the detail "40000000 > 32000000 bytes".
    const qint64 partition = install ? info.recoverySize : info.bootSize;
    if (partition > 0 && size > partition) {
        return {BootloaderRefusal::LargerThanPartition,
                QStringLiteral("%1 > %2 bytes").arg(size).arg(partition)};
    }
    // The download limit is checked the same way, and a maximum of 0 or less skips it.
    if (info.maxDownload > 0 && size > info.maxDownload) {
        return {BootloaderRefusal::LargerThanDownload,
                QStringLiteral("%1 > %2 bytes").arg(size).arg(info.maxDownload)};
    }
    // The board must match the product without regard to case ("Foo" passes for "foo"); when
    // either one is empty, the check is skipped.
    const QString board = image.header.boardName;
    if (!board.isEmpty() && !info.product.isEmpty() &&
        board.compare(info.product, Qt::CaseInsensitive) != 0) {
        return {BootloaderRefusal::OtherProduct,
                QStringLiteral("%1, this phone is %2").arg(board, info.product)};
    }
    return {};
}

FastbootRun RunBootloaderAction(const BootloaderInfo& info, const QString& imagePath,
                                BootloaderAction action) {
    // A boot sends the image once and flashes nothing.
    if (action == BootloaderAction::BootRecovery) {
        return FastbootBoot(info.serial, imagePath);
    }
    FastbootRun flash = FastbootFlash(info.serial, QStringLiteral("recovery"), imagePath);
    // A failed flash returns before the reboot, so the phone stays in its bootloader.
    if (!flash.Ok()) {
        return flash;
    }
    // Straight into the new recovery: a stock system may write its own back on its first start.
    FastbootRun reboot = FastbootReboot(info.serial, QStringLiteral("recovery"));
    // The caller gets both outputs in order, while the reboot's status decides the result.
    reboot.output = flash.output + reboot.output;
    return reboot;
}

RecoveryCame AwaitRecovery(const QString& adbSerial, int limitMs,
                           const std::function<bool()>& stopped) {
    QElapsedTimer timer;
    timer.start();
    // Each look runs "adb devices" with its own kState limit of up to 20 s, so a slow look can
    // carry the wait past this limit. Looks are 250 ms apart.
    const int limit = ScaledAdbLimit(limitMs);
    while (timer.elapsed() < limit) {
        // stopped() is asked only before each look, not during a look or the pause.
        if (stopped && stopped()) {
            return RecoveryCame::NotBack;
        }
        for (const parsers::ListedDevice& phone : adb::Devices().devices) {
            // Only an exact serial match in the state "recovery" counts; "sideload" or
            // "unauthorized" keep the loop waiting.
            if (phone.serial == adbSerial && phone.state == QLatin1String("recovery")) {
                // The jobs' own test, so that TWRP seen here counts as evidence for them too.
                return RecoveryIsTwrp(adbSerial) ? RecoveryCame::Twrp : RecoveryCame::Other;
            }
        }
        QThread::msleep(250);
    }
    return RecoveryCame::NotBack;
}

QString RecoveryCameText(RecoveryCame came, bool chinese) {
    switch (came) {
        case RecoveryCame::Twrp:
            return chinese ? QStringLiteral("手机已进入TWRP恢复模式")
                           : QStringLiteral("the phone is in TWRP");
        case RecoveryCame::Other:
            return chinese
                       ? QStringLiteral("手机已进入恢复模式，但不是TWRP（可通过ADB sideload刷机）")
                       : QStringLiteral(
                             "the phone is in a recovery that is not TWRP (it can take a "
                             "package by sideload)");
        case RecoveryCame::NotBack:
            break;
    }
    // NotBack and any value not listed share this text.
    return chinese
               ? QStringLiteral("没有等到手机以恢复模式出现在ADB中；请查看手机屏幕")
               : QStringLiteral("the phone did not show up in adb in recovery; look at its screen");
}

QString RebootTargetText(const QString& target, bool chinese) {
    if (target == QLatin1String("recovery")) {
        return chinese ? QStringLiteral("重启到恢复模式") : QStringLiteral("rebooting to recovery");
    }
    if (target == QLatin1String("bootloader")) {
        return chinese ? QStringLiteral("重启到Bootloader")
                       : QStringLiteral("rebooting to the bootloader");
    }
    // Any other target, including the empty one, gets the system text.
    return chinese ? QStringLiteral("重启到系统") : QStringLiteral("rebooting to the system");
}

}  // namespace kf
