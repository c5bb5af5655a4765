/*
 * Lists the backup folders on the phone, sizes each one from an `ls -l` of its contents, and
 * formats the sizes for display. ReadBackupList parses the listing of /sdcard/clockworkmod/backup
 * into names, then calls BackupFolderSize for each name. BackupFolderSize lists that folder and
 * hands the text to SumListedFileSizes.
 */
#include "recovery/script/backuplist.h"

#include "devicelink/util.h"
#include "parsers/lsoutput.h"
#include "recovery/recoveryadb.h"

namespace kf {

BackupListing ReadBackupList(const QString& serial, const std::function<bool()>& stopRequested) {
    BackupListing listing;
    QStringList names;
    listing.bListed =
        ParseBackupListing(CheckListLong(serial, QStringLiteral("/sdcard/clockworkmod/backup")),
                           names, &listing.strError);
    for (const QString& name : names) {
        BackupEntry entry;
        entry.strName = name;
        // After a stop request the remaining backups are still listed, but their sizes stay -1.
        if (!stopRequested || !stopRequested()) {
            entry.nBytes = BackupFolderSize(serial, name);
        }
        listing.entries << entry;
    }
    return listing;
}

qint64 SumListedFileSizes(const QString& listing) {
    qint64 sum = 0;
    bool anyFile = false;
    // Regular files only: "total", folders and complaints do not count.
    for (const parsers::LsEntry& entry : parsers::ParseLsLong(listing)) {
        // Only regular files directly in the folder count; the contents of subfolders are not
        // added.
        if (entry.type != u'-') {
            continue;
        }
        // One unreadable size makes the total unknown, rather than too small.
        if (entry.size < 0) {
            return -1;
        }
        sum += entry.size;
        anyFile = true;
    }
    // A folder with no files gives -1, not 0.
    return anyFile ? sum : -1;
}

qint64 BackupFolderSize(const QString& serial, const QString& name) {
    return SumListedFileSizes(
        CheckListLong(serial, QStringLiteral("/sdcard/clockworkmod/backup/") + name));
}

QString FormatBackupSize(qint64 bytes) {
    if (bytes < 0) {
        return QStringLiteral("—");
    }
    const double kilobytes = double(bytes) / 1024.0;
    const QString text = FormatKilobytes(kilobytes);
    // When FormatKilobytes gives nothing, the size falls back to KB with two decimals; for
    // example, 1536 bytes is 1.5 KB, shown as "1.50 KB".
    return text.isEmpty() ? QString::asprintf("%.2lf KB", kilobytes) : text;
}

}  // namespace kf
