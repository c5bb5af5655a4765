#include <QTextStream>

#include "adbtool.h"
#include "command.h"
#include "devicelink/util.h"

namespace kfcli {
namespace {

int Devices(const QStringList& args) {
    if (!args.isEmpty()) {
        return Fail(QStringLiteral("devices takes no arguments"), 2);
    }
    if (const auto failed = RequireAdbTool()) {
        return *failed;
    }
    const QString output = kf::AdbDevices();
    QStringList serials;
    if (!kf::ParseDeviceSerials(output, serials)) {
        return Fail(NoPhoneReason(output));
    }
    QTextStream out(stdout);
    for (const QString& serial : serials) {
        out << serial << '\n';
    }
    return 0;
}

const RegisterCommand registerDevices({"devices", "", "the serials of the phones ready for use",
                                       Devices});

}  // namespace
}  // namespace kfcli
