/*
 * Helpers that turn adb trouble into a single line of error text for the command-line commands.
 * RequireAdbTool checks that the path from kf::AdbToolPath is executable; it returns Fail's exit
 * code inside the optional, and nullopt when adb is there. NoPhoneReason reads the output of `adb
 * devices` and words why no phone can be used.
 */
#include "adbtool.h"

#include <QFileInfo>

#include "command.h"
#include "devicelink/util.h"
#include "platform/knownfolders.h"

namespace kfcli {

std::optional<int> RequireAdbTool() {
    const QString adb = kf::AdbToolPath();
    if (!QFileInfo(adb).isExecutable()) {
        return Fail(QStringLiteral("adb not found at %1").arg(adb));
    }
    return std::nullopt;
}

QString NoPhoneReason(const QString& devicesOutput) {
    const QList<kf::ListedPhone> phones = kf::ParseDeviceList(devicesOutput);
    // An empty listing is reported before any readiness is worked out.
    if (phones.isEmpty()) {
        return QStringLiteral("no phone connected");
    }
    // What the first listed phone needs, as the window's status text says it.
    const QString& first = phones.first().serial;
    // Readiness is judged from the whole listing, but the message names only the first listed
    // phone.
    switch (kf::ReadinessOfListing(devicesOutput)) {
        case kf::readinessUnauthorized:
            return QStringLiteral(
                       "phone %1 has not allowed USB debugging yet: unlock it and "
                       "accept the prompt on its screen")
                .arg(first);
        case kf::readinessNoPermissions:
            return QStringLiteral(
                       "no permission to access phone %1: the udev rule for adb is "
                       "missing (install android-sdk-platform-tools-common, then plug "
                       "the phone in again)")
                .arg(first);
        case kf::readinessOffline:
            return QStringLiteral("phone %1 is offline; wait for it, or plug it in again")
                .arg(first);
        case kf::readinessRecovery:
        case kf::readinessSideload:
        case kf::readinessRescue:
        case kf::readinessBootloader:
            // The mode is that phone's own state word: a phone listed in recovery gives "phone
            // SERIAL is in recovery mode".
            return QStringLiteral("phone %1 is in %2 mode; reboot it into Android")
                .arg(first, phones.first().state);
        case kf::readinessSeveral:
            return QStringLiteral("more than one phone is connected; name one with -s SERIAL");
        // Any other case falls through to the summary below, which lists every phone with its
        // state, for example "no phone ready (A1 is x, B2 is y)".
        case kf::readinessNoPhone:
            break;
    }
    QStringList states;
    for (const kf::ListedPhone& phone : phones) {
        states << QStringLiteral("%1 is %2").arg(phone.serial, phone.state);
    }
    return QStringLiteral("no phone ready (%1)").arg(states.join(QStringLiteral(", ")));
}

}  // namespace kfcli
