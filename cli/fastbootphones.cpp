/*
 * Helpers that let commands work with phones in their bootloader through fastboot, next to the
 * phones adb lists. TakeSerial takes a "-s SERIAL" pair out of an argument list.
 * ChooseBootloaderPhone uses it to pick one bootloader phone or fail with a message.
 * BootloaderInfoCommand decides whether info should describe a bootloader phone, then prints it as
 * JSON or as aligned lines. The optional results carry an exit code on failure and nullopt when
 * the caller should go on.
 */
#include "fastbootphones.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "command.h"
#include "devicelink/adbclient.h"
#include "devicelink/bootloaderphone.h"
#include "market/marketurls.h"
#include "platform/knownfolders.h"

namespace kfcli {

// A network serial counts as in its bootloader without any check. A USB serial counts only if the
// fastboot tool is executable and lists that serial.
bool InBootloader(const QString& serial) {
    if (kf::IsFastbootNetworkSerial(serial)) {
        return true;
    }
    if (!QFileInfo(kf::FastbootToolPath()).isExecutable()) {
        return false;
    }
    for (const kf::FastbootListed& listed : kf::FastbootDevices()) {
        if (listed.serial == serial) {
            return true;
        }
    }
    return false;
}

// True when adb shows any phone in the device, recovery or sideload state. Phones in any other
// state do not count.
bool AdbLists() {
    for (const kf::parsers::ListedDevice& phone : kf::adb::Devices().devices) {
        if (phone.state == QLatin1String("device") || phone.state == QLatin1String("recovery") ||
            phone.state == QLatin1String("sideload")) {
            return true;
        }
    }
    return false;
}

std::optional<int> BootloaderInfoCommand(const QStringList& args, bool json) {
    QStringList rest = args;
    QString serial;
    if (TakeSerial(rest, &serial)) {
        return std::nullopt;  // info words its own usage error
    }
    // Without a serial, the bootloader path is taken only when some bootloader phone is found and
    // adb lists no usable phone. With one phone in fastboot and another ready in adb, info goes on
    // through adb. With a serial, the path is taken when that serial is in its bootloader.
    if (serial.isEmpty() ? kf::FindBootloaderPhones().isEmpty() || AdbLists()
                         : !InBootloader(serial)) {
        return std::nullopt;
    }
    kf::BootloaderInfo info;
    QStringList choose;
    // The serial is rebuilt as a "-s SERIAL" pair because ChooseBootloaderPhone reads it from an
    // argument list.
    if (!serial.isEmpty()) {
        choose << QStringLiteral("-s") << serial;
    }
    if (const auto failed = ChooseBootloaderPhone(choose, &info)) {
        return failed;
    }
    // An unknown lock state becomes JSON null here and "unknown" in the text lines.
    const QJsonValue unlocked = info.unlocked ? QJsonValue(*info.unlocked) : QJsonValue();
    QTextStream out(stdout);
    if (json) {
        const QJsonObject object{
            {QStringLiteral("serial"), info.serial},
            {QStringLiteral("state"), QStringLiteral("bootloader")},
            {QStringLiteral("serialno"), info.serialno},
            {QStringLiteral("product"), info.product},
            {QStringLiteral("unlocked"), unlocked},
            {QStringLiteral("slot"), info.currentSlot},
            {QStringLiteral("slot_count"), info.slotCount},
            {QStringLiteral("bootloader"), info.bootloaderVersion},
            {QStringLiteral("recovery_partition"), info.recoveryPartition},
        };
        out << QJsonDocument(object).toJson(QJsonDocument::Indented);
        return 0;
    }
    const QString lock = !info.unlocked   ? QStringLiteral("unknown")
                         : *info.unlocked ? QStringLiteral("yes")
                                          : QStringLiteral("no");
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Serial"), info.serial},
        {QStringLiteral("State"), QStringLiteral("bootloader")},
        {QStringLiteral("Serial number"), info.serialno},
        {QStringLiteral("Product"), info.product},
        {QStringLiteral("Unlocked"), lock},
        {QStringLiteral("Slot"),
         info.AB() ? QStringLiteral("%1 of %2").arg(info.currentSlot).arg(info.slotCount)
                   : QStringLiteral("none")},
        {QStringLiteral("Bootloader"), info.bootloaderVersion},
        {QStringLiteral("Recovery"), info.recoveryPartition
                                         ? QStringLiteral("own partition")
                                         : QStringLiteral("no partition (inside boot)")},
    };
    // The same layout as the info command's phone lines: a colon after each name, padding to 15
    // columns, and empty values skipped.
    for (const auto& [name, value] : rows) {
        if (!value.isEmpty()) {
            out << (name + QLatin1Char(':')).leftJustified(15) << value << '\n';
        }
    }
    return 0;
}

// Takes only the first "-s" and the word after it out of args. Called again on
// ["-s","A","-s","B"], it gives A and then B. Without -s, serial is left as it was. A trailing
// "-s" gives exit code 2.
std::optional<int> TakeSerial(QStringList& args, QString* serial) {
    const qsizetype at = args.indexOf(QStringLiteral("-s"));
    if (at < 0) {
        return std::nullopt;
    }
    if (at + 1 >= args.size()) {
        return Fail(QStringLiteral("-s needs a serial number"), 2);
    }
    *serial = args[at + 1];
    args.remove(at, 2);
    return std::nullopt;
}

std::optional<int> ChooseBootloaderPhone(QStringList& args, kf::BootloaderInfo* info) {
    // The fastboot tool is checked before anything else, so a missing tool is reported even when a
    // serial is named.
    if (!QFileInfo(kf::FastbootToolPath()).isExecutable()) {
        return Fail(QStringLiteral("fastboot not found at %1").arg(kf::FastbootToolPath()));
    }
    QString wanted;
    if (const auto failed = TakeSerial(args, &wanted)) {
        return failed;
    }
    // A named phone is read directly and not looked for in the list. The failure text from the
    // read is added to the message.
    if (!wanted.isEmpty()) {
        QString failure;
        if (kf::ReadBootloaderInfo(wanted, info, &failure)) {
            return std::nullopt;
        }
        return Fail(QStringLiteral("phone %1 is not in its bootloader (%2)").arg(wanted, failure));
    }
    // Exactly one phone found is taken. None, or several, ends with exit code 1, and for several
    // the message lists their serials.
    const QList<kf::BootloaderInfo> phones = kf::FindBootloaderPhones();
    if (phones.size() == 1) {
        *info = phones.first();
        return std::nullopt;
    }
    if (phones.isEmpty()) {
        return Fail(
            QStringLiteral("no phone in its bootloader (name a network one with -s "
                           "tcp:HOST:PORT)"));
    }
    QStringList serials;
    for (const kf::BootloaderInfo& phone : phones) {
        serials << phone.serial;
    }
    return Fail(QStringLiteral("%1 phones are in their bootloader (%2); name one with -s SERIAL")
                    .arg(phones.size())
                    .arg(serials.join(QStringLiteral(", "))));
}

}  // namespace kfcli
