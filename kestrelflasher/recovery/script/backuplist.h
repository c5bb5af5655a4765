#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace kf {

// One backup folder on the phone and how much the phone says it holds.
struct BackupEntry {
    QString strName;
    qint64 nBytes = -1;  // -1: the phone could not tell
};

// The backups the phone lists under /sdcard/clockworkmod/backup/, in the phone's order.
struct BackupListing {
    bool bListed = false;  // false: no backup folder, or the listing failed (strError says why)
    QString strError;
    QList<BackupEntry> entries;
};

// Lists the backups, then sizes each one; stopRequested, checked between queries, leaves the
// remaining sizes unknown. Runs adb: call it off the user-interface thread.
BackupListing ReadBackupList(const QString& serial,
                             const std::function<bool()>& stopRequested = {});

// The sum of the sizes of the files an `ls -l` listing shows (folders and other entries aside);
// -1 when it shows no file or a file whose size cannot be read.
qint64 SumListedFileSizes(const QString& listing);
qint64 BackupFolderSize(const QString& serial, const QString& name);

// As the storage texts read ("512.00 MB"); smaller backups in KB; "—" when unknown.
QString FormatBackupSize(qint64 bytes);

}  // namespace kf
