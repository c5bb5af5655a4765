#include <gtest/gtest.h>

#include "devicelink/util.h"
#include "recovery/script/backuplist.h"

namespace kf {
namespace {

// What the phone answers to `ls -l /sdcard/clockworkmod/backup`, and the backups it names.
TEST(ParseBackupListing, OnlyFolderEntriesAreBackups) {
    struct Case {
        const char* output;
        bool listed;
        QStringList names;
        const char* error;
    } cases[] = {
        // toolbox on the FAT card, CR LF, in the phone's (name) order
        {"d---rwxr-x system   sdcard_rw          2011-06-01 14:03 2011-06-01_14-03-09\r\n"
         "d---rwxr-x system   sdcard_rw          2011-07-02 08:00 2011-07-02_08-00-00\r\n",
         true,
         {"2011-06-01_14-03-09", "2011-07-02_08-00-00"},
         ""},
        // busybox, with names, LF only, blank lines and a file that is no backup
        {"total 8\n\n"
         "drwxrwxr-x    2 system   sdcard_rw     4096 Jun  1 14:03 before upgrade\n"
         "\n-rw-rw-r--    1 system   sdcard_rw       10 Jun  1 14:03 notes.txt\n"
         "drwxrwxr-x    2 system   sdcard_rw     4096 Dec 31  2010 old\n\n",
         true,
         {"before upgrade", "old"},
         ""},
        // adb's own start-up lines before a listing change nothing
        {"* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
         "d---rwxr-x system   sdcard_rw          2011-06-01 14:03 a\r\n",
         true,
         {"a"},
         ""},
        {"", true, {}, ""},
        {"/sdcard/clockworkmod/backup: No such file or directory\r\n", false, {}, ""},
        {"opendir failed, Permission denied\r\n", false, {}, "opendir failed, Permission denied"},
        {"error: device offline\n", false, {}, "error: device offline"},
        {"error: device 'KF0001' not found\n", false, {}, "error: device 'KF0001' not found"},
    };
    for (const Case& c : cases) {
        QStringList names{QStringLiteral("left over")};
        QString error = QStringLiteral("left over");
        EXPECT_EQ(ParseBackupListing(QString::fromUtf8(c.output), names, &error), c.listed)
            << c.output;
        EXPECT_EQ(names, c.names) << c.output;
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.output;
    }
}

TEST(BackupSize, SumOfTheListedFilesOrUnknown) {
    struct Case {
        const char* listing;
        qint64 bytes;
    } cases[] = {
        {"----rwxr-x system   sdcard_rw  4194304 2011-06-01 14:03 boot.img\r\n"
         "----rwxr-x system   sdcard_rw 104857600 2011-06-01 14:03 system.img\r\n"
         "----rwxr-x system   sdcard_rw      165 2011-06-01 14:03 nandroid.md5\r\n"
         "d---rwxr-x system   sdcard_rw          2011-06-01 14:03 extra\r\n",
         4194304 + 104857600 + 165},
        {"total 4100\n-rw-rw-r--    1 system   sdcard_rw   4194304 Jun  1 14:03 boot.img\n",
         4194304},
        // nothing the phone can size
        {"d---rwxr-x system   sdcard_rw          2011-06-01 14:03 data\r\n", -1},
        {"", -1},
        {"opendir failed, Permission denied\r\n", -1},
        {"error: device offline\n", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SumListedFileSizes(QString::fromUtf8(c.listing)), c.bytes) << c.listing;
    }
    // The storage texts' form; small backups in KB, unknown ones as a dash.
    EXPECT_EQ(FormatBackupSize(qint64(1048576) * 1024), QStringLiteral("1024.00 MB"));
    EXPECT_EQ(FormatBackupSize(qint64(3) * 1024 * 1024 * 1024), QStringLiteral("3.00 GB"));
    EXPECT_EQ(FormatBackupSize(512 * 1024), QStringLiteral("512.00 KB"));
    EXPECT_EQ(FormatBackupSize(-1), QStringLiteral("—"));
}

}  // namespace
}  // namespace kf
