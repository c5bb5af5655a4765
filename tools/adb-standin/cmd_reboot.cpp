#include <QDateTime>

#include "recovery.h"
#include "twrp.h"

namespace standin {
namespace {

void GoOffline(Phone& phone) {
    const qint64 offline = phone.Number(QStringLiteral("reboot_offline_ms"), 1000);
    phone.SetConfig(QStringLiteral("offline_until"),
                    QString::number(QDateTime::currentMSecsSinceEpoch() + offline));
    StartNewConnection(phone);
}

// Into sideload: from Android 10 any adbd may, from Android 6 only one running as root. The
// refusal is adbd's answer on the service, which the client prints on stdout and exits 0.
int RebootSideload(Phone& phone, bool autoReboot) {
    const int sdk = phone.Prop(QStringLiteral("ro.build.version.sdk")).toInt();
    // Before Android 6 adbd does not know the target: the phone just restarts.
    if (sdk > 0 && sdk < 23) {
        GoOffline(phone);
        return 0;
    }
    if (sdk < 29 && !phone.Flag(QStringLiteral("adbd_root"), false)) {
        Out(QStringLiteral("'adb root' is required for 'adb reboot sideload'.\n"));
        return 0;
    }
    phone.SetConfig(QStringLiteral("sideload_auto_reboot"),
                    autoReboot ? QStringLiteral("1") : QStringLiteral("0"));
    phone.SetConfig(QStringLiteral("state"), QStringLiteral("sideload"));
    GoOffline(phone);
    return 0;
}

// A rebooting phone prints nothing and is offline for a moment (config reboot_offline_ms,
// default 1000). Into recovery, it first runs what its recovery would: ClockworkMod's script
// and back, TWRP's script (back only when it ran through), or stock recovery's menu.
int Reboot(const Invocation& inv) {
    std::optional<Phone> phone = TargetPhone(inv, ErrorStyle::Plain);
    if (!phone) {
        return 1;
    }
    // reboot_fault=1: the link drops as the command goes out; the phone stays as it was.
    if (phone->Flag(QStringLiteral("reboot_fault"), false)) {
        Err(QStringLiteral("error: closed\n"));
        return 1;
    }
    const QString target = inv.args.value(0);
    // Whatever recovery was booted once from the bootloader is gone after a restart.
    phone->SetConfig(QStringLiteral("booted_recovery"), QString());
    if (target == QLatin1String("bootloader")) {
        phone->SetConfig(QStringLiteral("state"), QStringLiteral("bootloader"));
        GoOffline(*phone);
        return 0;
    }
    if (target == QLatin1String("sideload") || target == QLatin1String("sideload-auto-reboot")) {
        return RebootSideload(*phone, target == QLatin1String("sideload-auto-reboot"));
    }
    // recovery_skips=1: the phone starts Android again without recovery running the script
    // (a battery pulled, a key held).
    if (target == QLatin1String("recovery") &&
        phone->Flag(QStringLiteral("recovery_skips"), false)) {
        GoOffline(*phone);
        return 0;
    }
    if (target == QLatin1String("recovery")) {
        const QString kind = RecoveryKind(*phone);
        if (kind == QLatin1String("twrp")) {
            phone->SetConfig(QStringLiteral("state"), RunTwrp(*phone) ? QStringLiteral("device")
                                                                      : QStringLiteral("recovery"));
        } else if (kind == QLatin1String("stock")) {
            phone->SetConfig(QStringLiteral("state"), QStringLiteral("recovery"));
        } else {
            RunRecovery(*phone);
        }
    } else if (phone->State() == QLatin1String("recovery")) {
        phone->SetConfig(QStringLiteral("state"), QStringLiteral("device"));
    }
    GoOffline(*phone);
    return 0;
}

const RegisterCommand registerReboot("reboot", Reboot);

}  // namespace
}  // namespace standin
