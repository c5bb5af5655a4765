#include <QTextStream>

#include "adbtool.h"
#include "command.h"
#include "devicelink/util.h"
#include "fastbootphones.h"

namespace kfcli {
namespace {

int Devices(const QStringList& arguments) {
    // -s tcp:HOST:PORT (again for more) names network phones in their bootloader.
    QStringList args = arguments;
    QStringList named;
    while (!args.isEmpty()) {
        QString serial;
        if (args.first() != QLatin1String("-s") || TakeSerial(args, &serial) ||
            !kf::IsFastbootNetworkSerial(serial)) {
            return Fail(QStringLiteral("usage: devices [-s tcp:HOST:PORT]..."), 2);
        }
        named << serial;
    }
    if (const auto failed = RequireAdbTool()) {
        return *failed;
    }
    const QString output = kf::AdbDevices();
    QStringList serials;
    const bool ready = kf::ParseDeviceSerials(output, serials);
    const QList<kf::BootloaderInfo> bootloader = kf::FindBootloaderPhones(named);
    // A phone named by hand that is not there is worth a word; one from the settings is not.
    QStringList silent = named;
    for (const kf::BootloaderInfo& phone : bootloader) {
        silent.removeAll(phone.serial);
    }
    const QString noAnswer =
        QStringLiteral("%1 does not answer as a bootloader").arg(silent.join(QStringLiteral(", ")));
    if (!ready && bootloader.isEmpty()) {
        return Fail(silent.isEmpty() ? NoPhoneReason(output) : noAnswer);
    }
    if (!silent.isEmpty()) {
        QTextStream(stderr) << "kestrelflasher-cli: " << noAnswer << Qt::endl;
    }
    QTextStream out(stdout);
    for (const QString& serial : serials) {
        out << serial << '\n';
    }
    // A phone in its bootloader says so beside its serial: it takes other commands.
    for (const kf::BootloaderInfo& phone : bootloader) {
        out << phone.serial << "\tbootloader\n";
    }
    return 0;
}

const RegisterCommand registerDevices(
    {"devices", "[-s tcp:HOST:PORT]...",
     "the serials of the phones ready for use, and of those in their bootloader", Devices});

}  // namespace
}  // namespace kfcli
