/*
 * Runs captured long ls listings from toolbox, toybox, busybox and GNU ls through ParseLsLong and
 * LsComplaint. Each row gives the whole output, how many entries it must yield, the fields of one
 * named entry, and the line LsComplaint must return. Entries and the phone's complaint are
 * therefore read from the same text.
 */
#include <gtest/gtest.h>

#include "parsers/lsoutput.h"

namespace kf::parsers {
namespace {

// A row with a null name checks only the entry count and the complaint.
struct LsCase {
    const char* source;
    const char* output;
    qsizetype entries;
    // One entry, checked field by field.
    const char* name;
    QChar type;
    const char* owner;
    const char* group;
    // -1 where the listing shows no byte count, as for toolbox folders and links, or a human size
    // such as 5.2K.
    qint64 size;
    // Empty unless the entry is a link shown with " -> ".
    const char* target;
    const char* complaint;  // LsComplaint's answer
};

TEST(ParseLsLong, ToolboxToyboxBusyboxAndGnu) {
    // Toolbox leaves the size column empty for folders and links and lets a wide owner push later
    // columns right, so a folder named 0 must still come out as a name with size -1. In the toybox
    // row, the directory headers and total lines are skipped while each . entry counts, giving 4
    // entries from two blocks. A complaint line before real entries is reported without stopping
    // them from being parsed.
    const LsCase cases[] = {
        {"toolbox, Shield Tablet app folder (index 14167204221)",
         "drwx------ u0_a104  u0_a104           2015-02-02 21:53 GLCache\n"
         "drwxrwx--x u0_a104  u0_a104           2015-02-02 21:55 app_webview\n"
         "lrwxrwxrwx install  install           2015-02-02 21:52 lib -> /data/app-lib/dji.pilot-1\n"
         "-rw------- u0_a104  u0_a104         5 2015-02-03 08:37 owned\n",
         4, "lib", u'l', "install", "install", -1, "/data/app-lib/dji.pilot-1", ""},
        {"toolbox, a file's size (same write-up)",
         "-rw------- u0_a104  u0_a104         5 2015-02-03 08:37 owned\r\n", 1, "owned", u'-',
         "u0_a104", "u0_a104", 5, "", ""},
        {"toolbox, owner wider than its column, DUK-AL20 (index 11026166125)",
         "-rw-rw---- root     sdcard_r       16 2019-06-19 20:27 .uinfo.txt\n"
         "drwxrwx--- root     sdcard_r          2016-05-31 17:34 0\n"
         "drwxrwxrwx sdcard_rw sdcard_rw          2019-06-19 19:18 Download\n",
         3, "Download", u'd', "sdcard_rw", "sdcard_rw", -1, "", ""},
        {"toolbox, a folder named 0 (same)",
         "drwxrwx--- root     sdcard_r          2016-05-31 17:34 0\n", 1, "0", u'd', "root",
         "sdcard_r", -1, "", ""},
        {"toolbox, an lstat complaint first, emulator (index 490079047)",
         "lstat './.android_secure' failed: Permission denied\n"
         "-rwxrwx--- root     sdcard_r       33 2019-10-16 08:50 .uinfo.txt\n"
         "drwxrwx--- root     sdcard_r          2019-10-16 08:25 Alarms\n",
         2, ".uinfo.txt", u'-', "root", "sdcard_r", 33, "",
         "lstat './.android_secure' failed: Permission denied"},
        {"toolbox, Galaxy S5 /sdcard link (index 31242532055)",
         "lrwxrwxrwx root     root              2014-03-09 15:05 sdcard -> "
         "/storage/emulated/legacy\n",
         1, "sdcard", u'l', "root", "root", -1, "/storage/emulated/legacy", ""},
        {"toybox -alRn, total lines and headers (github.com/steve8x8/mc_extfs_adb/issues/5)",
         "/data/tombstones/:\ntotal 376\n"
         "drwxrwx--x  3 1000 1000  4096 2017-06-01 10:39 .\n"
         "drwxrwx--x  2 1000 1000  4096 2014-01-01 06:33 modem\n"
         "-rw-------  1 1000 1000 19379 2018-02-09 12:06 tombstone_01\n"
         "/data/tombstones/modem:\ntotal 16\n"
         "drwxrwx--x 2 1000 1000 4096 2014-01-01 06:33 .\n",
         4, "tombstone_01", u'-', "1000", "1000", 19379, "", ""},
        {"GNU in a chroot: SELinux dot, Mon DD  YYYY, human sizes (kali-nethunter/issues/332)",
         "drwxrwx---.  2 root 1028 4.0K Jul  6  1970 Movies\n"
         "-rw-rw----.  1 root 1028 5.2K Jan  5 05:07 supersu.zip\n",
         2, "supersu.zip", u'-', "root", "1028", -1, "", ""},
        {"host ls with a Japanese month (adbfs-rootless/issues/5)",
         "total 5.0K\n-rw-rw---- 1 root 98 1.4M  8月  8 19:58 IMG_20180802_132109.jpg\n", 1,
         "IMG_20180802_132109.jpg", u'-', "root", "98", -1, "", ""},
        {"busybox with bytes and a name with blanks",
         "-rw-rw-r--    1 root     sdcard_rw  2097152 Jun  1 14:03 rom (2).zip\n", 1, "rom (2).zip",
         u'-', "root", "sdcard_rw", 2097152, "", ""},
        {"the phone's complaint", "opendir failed, Permission denied\r\n", 0, nullptr, u'-', "", "",
         0, "", "opendir failed, Permission denied"},
        {"toolbox rejecting an option (AdbFileManager/issues/11)",
         "ls: Unknown option '-L'. Aborting.\n", 0, nullptr, u'-', "", "", 0, "",
         "ls: Unknown option '-L'. Aborting."},
    };
    // Both parsers read the same output, so a row checks that a complaint line is not also counted
    // as an entry.
    for (const LsCase& c : cases) {
        const QString output = QString::fromUtf8(c.output);
        const QList<LsEntry> entries = ParseLsLong(output);
        EXPECT_EQ(entries.size(), c.entries) << c.source;
        EXPECT_EQ(LsComplaint(output), QString::fromUtf8(c.complaint)) << c.source;
        if (!c.name) {
            continue;
        }
        // Entries are found by name, so the check does not depend on their order; ASSERT_NE below
        // returns from the whole test, skipping later rows, rather than dereferencing end().
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const LsEntry& e) {
            return e.name == QString::fromUtf8(c.name);
        });
        ASSERT_NE(it, entries.end()) << c.source;
        EXPECT_EQ(it->type, c.type) << c.source;
        EXPECT_EQ(it->owner, QString::fromUtf8(c.owner)) << c.source;
        EXPECT_EQ(it->group, QString::fromUtf8(c.group)) << c.source;
        EXPECT_EQ(it->size, c.size) << c.source;
        EXPECT_EQ(it->linkTarget, QString::fromUtf8(c.target)) << c.source;
    }
}

}  // namespace
}  // namespace kf::parsers
