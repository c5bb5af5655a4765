#include "standin.h"

namespace standin {
namespace {

int Devices(const Invocation& inv) {
    QString text = QStringLiteral("List of devices attached\n");
    for (const Phone& phone : Phones(inv)) {
        text += phone.Serial() + QLatin1Char('\t') + phone.ListedState() + QLatin1Char('\n');
    }
    Out(text + QLatin1Char('\n'));
    return 0;
}

const RegisterCommand registerDevices("devices", Devices);

}  // namespace
}  // namespace standin
