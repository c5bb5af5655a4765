#pragma once

#include <QString>
#include <functional>

#include "devicelink/fastbootclient.h"
#include "parsers/bootimage.h"

namespace kf {

enum class BootloaderAction {
    BootRecovery,     // fastboot boot IMAGE: once, the phone keeps its own recovery
    InstallRecovery,  // fastboot flash recovery IMAGE, then into that recovery
};

enum class BootloaderRefusal {
    None,
    NoRecoveryPartition,  // A/B phones keep their recovery inside boot: booting is the way
    Locked,
    LockUnknown,   // the bootloader did not say whether it is unlocked
    NotBootImage,  // detail: which check failed
    LargerThanPartition,
    LargerThanDownload,  // more than the bootloader takes in one download
    OtherProduct,        // the image's board names another phone
};

struct BootloaderCheck {
    BootloaderRefusal refusal = BootloaderRefusal::None;
    QString detail;
    BootImageProblem imageProblem = BootImageProblem::None;  // with NotBootImage
    bool Ok() const { return refusal == BootloaderRefusal::None; }
    QString Text(bool chinese) const;
};

// Everything that must hold before a byte of the image goes to the phone.
BootloaderCheck CheckBootloaderAction(const BootloaderInfo& info, const QString& imagePath,
                                      BootloaderAction action);

// What came up after the phone was sent to recovery.
enum class RecoveryCame {
    Twrp,
    Other,   // a recovery without TWRP's command (the stock one)
    NotBack  // not seen in adb in recovery within the limit
};
// Awaits the phone (adb's serial: its serialno) in adb state recovery, then asks whether TWRP
// runs. stopped() is asked between two looks; a stop gives NotBack.
RecoveryCame AwaitRecovery(const QString& adbSerial, int limitMs,
                           const std::function<bool()>& stopped = {});
QString RecoveryCameText(RecoveryCame came, bool chinese);
// How long a phone takes from the bootloader to its recovery (scaled like adb's limits).
constexpr int kRecoveryAwaitLimit = 90000;

// Sends the image and starts it: boot, or flash recovery and reboot into it. The checks have
// been run before.
FastbootRun RunBootloaderAction(const BootloaderInfo& info, const QString& imagePath,
                                BootloaderAction action);

// Targets of a reboot from the bootloader: "" (system), "recovery", "bootloader".
QString RebootTargetText(const QString& target, bool chinese);

}  // namespace kf
