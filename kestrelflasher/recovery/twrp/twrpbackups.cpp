/*
 * Lists TWRP backups of a phone over adb. The folder is named by the serial TWRP reads, its
 * entries come from `ls -l -t`, and each entry is sized by adding up a long listing of its own
 * folder.
 */
#include "recovery/twrp/twrpbackups.h"

#include <algorithm>

#include "devicelink/phoneinfo.h"
#include "devicelink/util.h"
#include "recovery/recoveryadb.h"

namespace kf {

QString TwrpBackupFolder(const QString& twrpSerial) {
    return QStringLiteral("/sdcard/TWRP/BACKUPS/") + twrpSerial;
}

BackupListing ReadTwrpBackupList(const QString& serial, const QString& twrpSerial,
                                 const std::function<bool()>& stopRequested) {
    BackupListing listing;
    // A serial that is empty, holds a slash or starts with a dot would make the path name some
    // other folder than one directory below BACKUPS.
    if (twrpSerial.isEmpty() || twrpSerial.contains(QLatin1Char('/')) ||
        twrpSerial.startsWith(QLatin1Char('.'))) {
        listing.strError = QStringLiteral("the phone's serial number cannot name a folder");
        return listing;
    }
    const QString folder = TwrpBackupFolder(twrpSerial);
    QStringList names;
    listing.bListed =
        ParseBackupListing(CheckShell(serial, {QStringLiteral("ls"), QStringLiteral("-l"),
                                               QStringLiteral("-t"), QuoteForPhoneShell(folder)}),
                           names, &listing.strError);
    for (const QString& name : names) {
        BackupEntry entry;
        entry.strName = name;
        // After a stop, the remaining entries are still listed but keep their default size, so the
        // names already read are not lost.
        if (!stopRequested || !stopRequested()) {
            entry.nBytes =
                SumListedFileSizes(CheckListLong(serial, folder + QLatin1Char('/') + name));
        }
        listing.entries << entry;
    }
    return listing;
}

BackupListing ReadRecoveryBackups(const QString& serial, bool twrp,
                                  const std::function<bool()>& stopRequested) {
    if (!twrp) {
        return ReadBackupList(serial, stopRequested);
    }
    const QString twrpSerial = ProbeSerialNumber(serial);
    BackupListing listing = ReadTwrpBackupList(serial, twrpSerial, stopRequested);
    // `ls -t` lists newest first; reversing the list gives the oldest-first order that
    // ReadBackupList uses.
    std::reverse(listing.entries.begin(), listing.entries.end());
    return listing;
}

}  // namespace kf
