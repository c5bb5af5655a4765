#pragma once

#include <QString>

namespace kf {

// The folder of the running executable, with a trailing '/'.
QString GetProgramFolder();
// Tests point the program at a folder holding a stand-in adb; empty restores the real one.
void SetProgramFolderForTesting(const QString& folder);

// adb lives in adb/ beside the program; PATH is never searched.
QString AdbToolPath();
// fastboot lives in fastboot/ beside the program, as adb does.
QString FastbootToolPath();
// The page shown when the market server cannot be reached.
QString OfflineMarketPagePath();

// A folder only this user can enter (0700, owned by the user, not a link), created on first
// use. Empty when it cannot be made safe.
QString PrivateTempFolder();

// The user's data below the documents folder. Callers create them when they need them.
QString UserDataFolder();        // .../KestrelFlasher/
QString DownloadFolder();        // .../KestrelFlasher/Download/
QString RomDownloadFolder();     // .../KestrelFlasher/Download/Rom/
QString DownloadDatabasePath();  // .../KestrelFlasher/Download.db

}  // namespace kf
