#pragma once

#include <QString>
#include <functional>

#include "recovery/script/backuplist.h"

namespace kf {

// TWRP's backups of one phone: folders in TWRP/BACKUPS/<serial>/ on the card, where serial is
// the phone's ro.serialno as TWRP read it.
QString TwrpBackupFolder(const QString& twrpSerial);

// The backups there, newest first (as the phone sorts them by time), each sized as the 2011
// backups are. Runs adb: call it off the user-interface thread.
BackupListing ReadTwrpBackupList(const QString& serial, const QString& twrpSerial,
                                 const std::function<bool()>& stopRequested = {});

// The backups of whichever recovery the phone has: TWRP's on a phone with TWRP, else the 2011
// folder's; oldest first, as ReadBackupList gives them. Runs adb.
BackupListing ReadRecoveryBackups(const QString& serial, bool twrp,
                                  const std::function<bool()>& stopRequested = {});

}  // namespace kf
