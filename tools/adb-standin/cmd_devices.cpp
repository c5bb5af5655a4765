#include "standin.h"

namespace standin {
namespace {

// With -l: the serial padded to 22 columns, the state, the USB path and the phone's names, and
// the transport id last (config transport_id, default 1; a reboot gives the next one).
QString LongLine(const Phone& phone) {
    auto name = [&phone](const char* prop) {
        return phone.Prop(QLatin1String(prop)).replace(QLatin1Char(' '), QLatin1Char('_'));
    };
    QString line = phone.Serial().leftJustified(22) + QLatin1Char(' ') + phone.ListedState() +
                   QStringLiteral(" usb:1-1");
    if (phone.State() == QLatin1String("device")) {
        line +=
            QStringLiteral(" product:%1 model:%2 device:%3")
                .arg(name("ro.product.name"), name("ro.product.model"), name("ro.product.device"));
    }
    return line + QStringLiteral(" transport_id:%1\n")
                      .arg(phone.Number(QStringLiteral("transport_id"), 1));
}

int Devices(const Invocation& inv) {
    const bool longForm = inv.args.contains(QStringLiteral("-l"));
    QString text = QStringLiteral("List of devices attached\n");
    for (const Phone& phone : Phones(inv)) {
        text += longForm
                    ? LongLine(phone)
                    : phone.Serial() + QLatin1Char('\t') + phone.ListedState() + QLatin1Char('\n');
    }
    Out(text + QLatin1Char('\n'));
    return 0;
}

const RegisterCommand registerDevices("devices", Devices);

}  // namespace
}  // namespace standin
