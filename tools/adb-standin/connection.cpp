#include <QThread>

#include "standin.h"

// What lasts one connection of a phone: its transport id and whether its first getprop has
// been answered (a phone just booted answers its first getprop slowly).
namespace standin {

void StartNewConnection(Phone& phone) {
    phone.SetConfig(QStringLiteral("transport_id"),
                    QString::number(phone.Number(QStringLiteral("transport_id"), 1) + 1));
    phone.SetConfig(QStringLiteral("getprop_warm"), QStringLiteral("0"));
}

void DelayFirstGetprop(Phone& phone) {
    const int delay = phone.Number(QStringLiteral("getprop_first_delay_ms"), 0);
    if (delay <= 0 || phone.Flag(QStringLiteral("getprop_warm"), false)) {
        return;
    }
    QThread::msleep(ulong(delay));
    phone.SetConfig(QStringLiteral("getprop_warm"), QStringLiteral("1"));
}

namespace {

// get-state: the state of the named (or only) phone, as `devices` shows it.
int GetState(const Invocation& inv) {
    std::optional<Phone> phone;
    if (!inv.serial.isEmpty()) {
        phone = FindPhone(inv, inv.serial);
    } else if (const QList<Phone> all = Phones(inv); all.size() == 1) {
        phone = all.first();
    }
    if (!phone || !phone->Attached()) {
        Err(inv.serial.isEmpty()
                ? QStringLiteral("error: no devices/emulators found\n")
                : QStringLiteral("error: device '%1' not found\n").arg(inv.serial));
        return 1;
    }
    Out(phone->State() + QLatin1Char('\n'));
    return 0;
}

const RegisterCommand registerGetState("get-state", GetState);

}  // namespace
}  // namespace standin
