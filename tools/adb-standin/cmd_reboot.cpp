#include <QDateTime>

#include "recovery.h"

namespace standin {
namespace {

// A rebooting phone prints nothing and is offline for a moment (config reboot_offline_ms,
// default 1000). Into recovery, it first runs what recovery would.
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
    // recovery_skips=1: the phone starts Android again without recovery running the script
    // (a battery pulled, a key held).
    if (inv.args.value(0) == QLatin1String("recovery") &&
        !phone->Flag(QStringLiteral("recovery_skips"), false)) {
        RunRecovery(*phone);
    }
    const qint64 offline = phone->Number(QStringLiteral("reboot_offline_ms"), 1000);
    phone->SetConfig(QStringLiteral("offline_until"),
                     QString::number(QDateTime::currentMSecsSinceEpoch() + offline));
    return 0;
}

const RegisterCommand registerReboot("reboot", Reboot);

}  // namespace
}  // namespace standin
