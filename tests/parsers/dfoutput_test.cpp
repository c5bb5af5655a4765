/*
 * Tests the df parsers against outputs copied from phones and tools: toolbox's K-suffixed lines
 * and size tables, toybox and busybox tables, wrapped device names, stray error lines, collapsed
 * whitespace and plain failures. Each case gives how many mounts ParseDf must return and, for one
 * named mount, its total, used and available kilobytes. Cases with no mount must also make
 * ParseDfOfPath yield a false result. A separate test pins HumanSizeKb's units and its negative
 * result for text that is no size.
 */
#include <gtest/gtest.h>

#include "parsers/dfoutput.h"

namespace kf::parsers {
namespace {

struct DfCase {
    const char* source;
    const char* output;
    qsizetype mounts;   // how many the answer holds
    const char* mount;  // one of them, checked in kilobytes
    // Expected values for mount, always in kilobytes whatever unit the output printed; fractional
    // human sizes are rounded to the nearest kilobyte, e.g. 12.1G is 12687769.6 and is expected as
    // 12687770.
    qint64 totalKb, usedKb, availableKb;
};

// Every df case of the real outputs, each named by where it was seen.
TEST(ParseDf, EveryFormRealPhonesPrint) {
    // Error lines such as "Permission denied" are not counted: the Galaxy Tab output has five
    // lines but four mounts. The toybox case with collapsed whitespace has no line breaks at all,
    // yet four rows (/dev, /mnt, /system, /cache) are expected from it, and in busybox output a
    // row whose device name stands alone on one line continues on the next.
    const DfCase cases[] = {
        {"Android 1.0 emulator, Chinese adb tutorial (index 25755701490)",
         "/dev: 49564K total, 0K used, 49564K available (block size 4096)\n"
         "/sqlite_stmt_journals: 4096K total, 0K used, 4096K available (block size 4096)\n"
         "/system: 69120K total, 65508K used, 3612K available (block size 4096)\n"
         "/data: 76544K total, 63684K used, 12860K available (block size 4096)\n"
         "/cache: 69120K total, 1244K used, 67876K available (block size 4096)\n",
         5, "/data", 76544, 63684, 12860},
        {"Galaxy Tab GT-P1010 2.2.2, an error line between mounts (index 45550743719)",
         "/dev: 244676K total, 0K used, 244676K available (block size 4096)\r\n"
         "/system: 353984K total, 342484K used, 11500K available (block size 4096)\r\n"
         "/data: 1963952K total, 141136K used, 1822816K available (block size 16384)\r\n"
         "/mnt/.lfs: Function not implemented\r\n"
         "/mnt/sdcard: 13355840K total, 6223168K used, 7132672K available (block size 32768)\r\n",
         4, "/mnt/sdcard", 13355840, 6223168, 7132672},
        {"trailing slash of the argument, C# helper (index 56358480704)",
         "/data/: 508416K total, 98548K used, 409868K available (block size 4096)\n", 1, "/data/",
         508416, 98548, 409868},
        {"Android 4.0/4.1 whole units, github.com/sole/aafm/issues/30",
         "Filesystem             Size   Used   Free   Blksize\n"
         "/dev                   362M    76K   362M   4096\n"
         "/system                568M   312M   256M   4096\n"
         "/cache                 440M     7M   433M   4096\n"
         "/data                   27G    19G     8G   4096\n"
         "/efs                    11M     4M     7M   4096\n"
         "/mnt/sdcard             27G    19G     8G   4096\n",
         6, "/mnt/sdcard", 27 * 1048576, 19 * 1048576, 8 * 1048576},
        {"whole units, Trade Federation TestDeviceTest.java",
         "Filesystem             Size   Used   Free   Blksize\n"
         "/mnt/sdcard              3G   787M     2G   4096\n",
         1, "/mnt/sdcard", 3 * 1048576, 787 * 1024, 2 * 1048576},
        {"Android 6.0 SO-02H one decimal, errors inside the table (nonylene.hatenablog.jp)",
         "Filesystem               Size     Used     Free   Blksize\n"
         "/dev                   889.4M   104.0K   889.3M   4096\n"
         "/sys/fs/cgroup/memory: Permission denied\n"
         "/system                  4.9G     3.9G     1.1G   4096\n"
         "/data                   21.9G    12.1G     9.8G   4096\n"
         "/mnt/runtime/default/emulated: Permission denied\n"
         "/storage/emulated       21.9G    12.1G     9.8G   4096\n"
         "/mnt/runtime/read/emulated: Permission denied\n",
         4, "/storage/emulated", 22963814, 12687770, 10276045},
        {"toolbox refuses -h and prints only the header (same blog)",
         "Filesystem               Size     Used     Free   Blksize\n"
         "-h: No such file or directory\n",
         0, nullptr, 0, 0, 0},
        {"Android 7.0 toybox, whitespace collapsed by the copy (same blog)",
         "$ adb shell bullhead:/ $ df Filesystem 1K-blocks Used Available Use% Mounted on tmpfs "
         "922680 428 922252 1% /dev tmpfs 922680 0 922680 0% /mnt /dev/block/dm-0 2999516 "
         "2430552 552580 82% /system /dev/block/platform/soc.0/f9824900.sdhci/by-name/cache 92656 "
         "4504 86188 5% /cache",
         4, "/cache", 92656, 4504, 86188},
        {"toybox with a TAB in the header, Trade Federation",
         "Filesystem      1K-blocks\tUsed  Available Use% Mounted on\n"
         "/dev/fuse        11585536    1316348   10269188  12% /mnt/sdcard\n",
         1, "/mnt/sdcard", 11585536, 1316348, 10269188},
        {"toybox: the mount need not be the path asked for, Trade Federation",
         "Filesystem     1K-blocks   Used Available Use% Mounted on\n"
         "/dev/fuse       27240188 988872  26251316   4% /storage/emulated\n",
         1, "/storage/emulated", 27240188, 988872, 26251316},
        {"Android 14 toybox -h, dtcms.com/a/37322.html",
         "Filesystem            Size Used Avail Use% Mounted on\n"
         "/dev/block/dm-5       692M 690M  2.0M 100% /\n"
         "tmpfs                 911M    0  911M   0% /mnt\n"
         "/dev/block/dm-7       215M 214M  684K 100% /vendor\n"
         "/dev/block/dm-43       24G  23G  1.0G  96% /data\n"
         "/dev/block/loop5      232K 104K  128K  45% /apex/com.android.scheduling@340090000\n",
         5, "/data", 24 * 1048576, 23 * 1048576, 1048576},
        {"busybox, long device name on a line of its own (index 45735927393, '#' removed)",
         "Filesystem           1K-blocks      Used Available Use% Mounted on\n"
         "/dev/block//vold/179:1\n"
         "                        990944    182664    808280  18% /sdcard\n",
         1, "/sdcard", 990944, 182664, 808280},
        {"busybox -h, wrapped name (github.com/linuxep/lepd/issues/21)",
         "Filesystem                Size      Used Available Use% Mounted on\n"
         "udev                    125.9G         0    125.9G   0% /dev\n"
         "/dev/mapper/ubuntu--vg-root\n"
         "                        572.6G    410.3G    133.2G  75% /\n",
         2, "/", 600414618, 430230733, 139670323},
        {"adb's complaint instead of an answer", "error: device offline\n", 0, nullptr, 0, 0, 0},
        {"nothing at all", "", 0, nullptr, 0, 0, 0},
    };
    for (const DfCase& c : cases) {
        // The Galaxy Tab case carries \r\n endings, and its mount is still found by exact name, so
        // the \r must not end up in mount names.
        const QList<DfMount> mounts = ParseDf(QString::fromUtf8(c.output));
        EXPECT_EQ(mounts.size(), c.mounts) << c.source;
        // A null mount marks outputs that hold no usable row: a header alone, an adb error or
        // nothing at all.
        if (!c.mount) {
            EXPECT_FALSE(ParseDfOfPath(QString::fromUtf8(c.output))) << c.source;
            continue;
        }
        // Matches the mount text exactly, so the trailing slash of "/data/" must survive parsing.
        const auto it = std::find_if(mounts.begin(), mounts.end(), [&](const DfMount& m) {
            return m.mount == QLatin1String(c.mount);
        });
        // ASSERT rather than EXPECT because the iterator is dereferenced next; a miss ends the
        // whole test and skips the remaining cases.
        ASSERT_NE(it, mounts.end()) << c.source;
        EXPECT_EQ(it->totalKb, c.totalKb) << c.source;
        EXPECT_EQ(it->usedKb, c.usedKb) << c.source;
        EXPECT_EQ(it->availableKb, c.availableKb) << c.source;
    }
}

// Human sizes use 1024 per step, so G means 1048576 kilobytes and 1.5G is 1572864.
TEST(ParseDf, HumanSizesAre1024Based) {
    EXPECT_DOUBLE_EQ(HumanSizeKb(QStringLiteral("1.5G")), 1.5 * 1048576);
    EXPECT_DOUBLE_EQ(HumanSizeKb(QStringLiteral("684K")), 684);
    EXPECT_DOUBLE_EQ(HumanSizeKb(QStringLiteral("0")), 0);
    // A number with no unit is taken as bytes, so 2048 gives 2 kilobytes, unlike the bare numbers
    // of 1K-blocks tables, which the df cases expect exactly as printed.
    EXPECT_DOUBLE_EQ(HumanSizeKb(QStringLiteral("2048")), 2);  // bare bytes
    // Each of these is refused with a negative result: empty text, a unit with no number, two
    // decimal points, a sign, an unknown unit letter, and a header word.
    for (const char* no : {"", "G", "1.2.3G", "-1K", "12Q", "Size"}) {
        EXPECT_LT(HumanSizeKb(QString::fromUtf8(no)), 0) << no;
    }
}

}  // namespace
}  // namespace kf::parsers
