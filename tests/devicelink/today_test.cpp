#include <gtest/gtest.h>

#include "devicelink/phoneinfo.h"
#include "devicelink/util.h"
#include "parsers/dfoutput.h"
#include "recovery/getmobilefilesize.h"
#include "support/standin.h"

namespace kf {
namespace {

// Each row gives raw df output, whether it must parse, and the expected totals as text. Suffixed
// sizes are 1024-based: 110G is 110 × 1048576 = 115343360 KB, and the toolbox 11.3G gives
// 11848908.8, which is expected as 11848909.
TEST(ParseDfOfPath, EveryFormOfDfThePhonesPrint) {
    const struct {
        const char* name;
        QString output;
        bool parsed;
        const char* total;
        const char* available;
    } cases[] = {
        {"toybox -k",
         QStringLiteral("Filesystem      1K-blocks    Used Available Use% Mounted on\n"
                        "/dev/block/dm-5 115084732 5242432 109711228   5% /data\n"),
         true, "115084732", "109711228"},
        {"toybox -k, CR LF and two mounts: the last counts",
         QStringLiteral("Filesystem 1K-blocks Used Available Use% Mounted on\r\n"
                        "/dev/block/dm-0 5060516 5044128 0 100% /\r\n"
                        "/dev/fuse 115084732 5242432 109711228 5% /storage/emulated\r\n"),
         true, "115084732", "109711228"},
        {"toybox -h, 1024-based",
         QStringLiteral("Filesystem       Size  Used Avail Use% Mounted on\n"
                        "/dev/block/dm-5  110G  5.0G  104G   5% /data\n"),
         true, "115343360", "109051904"},
        {"busybox, the device on a line of its own",
         QStringLiteral("Filesystem           1K-blocks      Used Available Use% Mounted on\n"
                        "/dev/block/vold/179:1\n"
                        "                       7757824   2317364   5440460  30% /mnt/sdcard\n"),
         true, "7757824", "5440460"},
        {"toolbox of Android 4-5, mount point first",
         QStringLiteral("Filesystem               Size     Used     Free   Blksize\r\n"
                        "/data                   12.5G     1.2G    11.3G   4096\r\n"),
         true, "13107200", "11848909"},
        {"no such path", QStringLiteral("df: /x: No such file or directory\n"), false, "", ""},
        {"header only", QStringLiteral("Filesystem 1K-blocks Used Available Use% Mounted on\n"),
         false, "", ""},
        {"garbled row",
         QStringLiteral(
             "Filesystem 1K-blocks Used Available Use% Mounted on\n/dev/x a b c 5% /d\n"),
         false, "", ""},
        {"the 2011 one-line form",
         QStringLiteral("/data: 1523840K total, 1047300K used, 476540K available (block size "
                        "4096)\r\n"),
         true, "1523840", "476540"},
        {"adb's complaint", QStringLiteral("error: device offline\n"), false, "", ""},
    };
    // has_value is checked for every row, but sizes are read only where parsing was expected and
    // happened, so an empty optional is never dereferenced.
    for (const auto& c : cases) {
        const std::optional<parsers::DfMount> mount = parsers::ParseDfOfPath(c.output);
        EXPECT_EQ(mount.has_value(), c.parsed) << c.name;
        if (c.parsed && mount) {
            EXPECT_EQ(QString::number(mount->totalKb), QLatin1String(c.total)) << c.name;
            EXPECT_EQ(QString::number(mount->availableKb), QLatin1String(c.available)) << c.name;
        }
    }
}

// The rows are single ls -l lines from toolbox, busybox and toybox. Each must yield its size
// column, even with a SELinux dot after the mode or a file name with a space, and a complaint
// yields an empty size.
TEST(ListingParsers, ToyboxLinesReadAsTheOlderForms) {
    const struct {
        const char* name;
        QString line;
        const char* size;
    } cases[] = {
        {"toolbox", QStringLiteral("-rw-r--r-- root     root      1048576 2011-06-01 14:03 r.zip"),
         "1048576"},
        {"busybox",
         QStringLiteral("-rw-r--r--    1 system   sdcard_rw  1048576 Jun  1 14:03 r.zip"),
         "1048576"},
        {"toybox", QStringLiteral("-rw-rw---- 1 u0_a123 media_rw 1048576 2024-05-05 12:03 r.zip"),
         "1048576"},
        {"toybox, SELinux mark",
         QStringLiteral("-rw-rw----. 1 root sdcard_rw 77 2024-05-05 12:03 a b"), "77"},
        {"toybox complaint", QStringLiteral("ls: /x: No such file or directory"), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CGetMobileFileSize::ParseListedSize(c.line), QLatin1String(c.size)) << c.name;
    }
    // Only the directory lines become backups, named by everything after the time, so "my backup"
    // keeps its space. The total line and the plain file are dropped.
    QStringList backups;
    ASSERT_TRUE(ParseBackupListing(
        QStringLiteral("total 24\n"
                       "drwxrws--- 2 u0_a123 media_rw 3452 2024-05-05 12:03 2024-05-05.12.03.44\n"
                       "drwxrws--- 2 u0_a123 media_rw 3452 2024-05-06 08:00 my backup\n"
                       "-rw-rw---- 1 u0_a123 media_rw   12 2024-05-06 08:00 notes.txt\n"),
        backups));
    EXPECT_EQ(backups,
              (QStringList{QStringLiteral("2024-05-05.12.03.44"), QStringLiteral("my backup")}));
}

struct ShapeCase {
    const char* name;
    kftest::PhoneOptions options;
    int sdk;
    ShellKind shell;
    SuFlavour su;
    bool ab;
    bool cacheRecovery;
    bool fb0;
    bool screencap;
    const char* sdcardPath;
    const char* model;
    const char* rooted;
    const char* dataTotal;
    const char* sdcardFree;
};

kftest::PhoneOptions AdbdRoot() {
    kftest::PhoneOptions options = kftest::TodayPhone(QStringLiteral("none"));
    options.config.insert(QStringLiteral("adbd_root"), QStringLiteral("1"));
    return options;
}

// A today phone with its card set to none. Its row still expects the primary storage path as
// sdcardPath, but an empty card free space.
kftest::PhoneOptions TodayWithoutCard() {
    kftest::PhoneOptions options = kftest::TodayPhone();
    options.sdcard = QStringLiteral("none");
    return options;
}

TEST(ProbePhone, LearnsTheShapeOfPhonesOfEveryEra) {
    kftest::StandIn standIn;
    // The two 2011 rows expect sdk 10 and toolbox. The other rows are sdk 33 toybox phones that
    // differ only in su and card.
    const ShapeCase cases[] = {
        {"2011, rooted",
         {},
         10,
         ShellKind::toolbox,
         SuFlavour::adbdRoot,
         false,
         true,
         true,
         false,
         "/mnt/sdcard",
         "Falcon X1\r\n",
         "是",
         "1523840",
         "5440460"},
        {"2011, unrooted, no card",
         {.sdcard = QStringLiteral("none"), .rooted = false},
         10,
         ShellKind::toolbox,
         SuFlavour::none,
         false,
         true,
         true,
         false,
         "",
         "Falcon X1\r\n",
         "否",
         "1523840",
         ""},
        {"today, Magisk", kftest::TodayPhone(QStringLiteral("magisk")), 33, ShellKind::toybox,
         SuFlavour::dashC, true, false, false, true, "/storage/emulated/0", "Swift 7 Pro", "是",
         "115084732", "109711228"},
        {"today, debug su", kftest::TodayPhone(QStringLiteral("debug")), 33, ShellKind::toybox,
         SuFlavour::uidFirst, true, false, false, true, "/storage/emulated/0", "Swift 7 Pro", "是",
         "115084732", "109711228"},
        {"today, su refused", kftest::TodayPhone(QStringLiteral("denied")), 33, ShellKind::toybox,
         SuFlavour::none, true, false, false, true, "/storage/emulated/0", "Swift 7 Pro", "否",
         "115084732", "109711228"},
        {"today, no su, adbd as root", AdbdRoot(), 33, ShellKind::toybox, SuFlavour::adbdRoot, true,
         false, false, true, "/storage/emulated/0", "Swift 7 Pro", "是", "115084732", "109711228"},
        {"today, no su", kftest::TodayPhone(QStringLiteral("none")), 33, ShellKind::toybox,
         SuFlavour::none, true, false, false, true, "/storage/emulated/0", "Swift 7 Pro", "否",
         "115084732", "109711228"},
        {"today, no card", TodayWithoutCard(), 33, ShellKind::toybox, SuFlavour::dashC, true, false,
         false, true, "/storage/emulated/0", "Swift 7 Pro", "是", "115084732", ""},
    };
    int n = 0;
    for (const ShapeCase& c : cases) {
        const QString serial = QStringLiteral("S%1").arg(++n);
        standIn.AddPhone(serial, c.options);
        PhoneInfo info;
        info.strSerial = serial;
        ProbePhone(info);
        const PhoneShape& shape = info.shape;
        EXPECT_EQ(shape.sdk, c.sdk) << c.name;
        EXPECT_EQ(shape.shell, c.shell) << c.name;
        EXPECT_EQ(shape.su, c.su) << c.name;
        // Rooted follows su alone: any flavour other than none counts, adbdRoot included.
        EXPECT_EQ(shape.Rooted(), c.su != SuFlavour::none) << c.name;
        EXPECT_EQ(shape.ab, c.ab) << c.name;
        // A/B phones must report slot _a, and all other phones an empty suffix.
        EXPECT_EQ(shape.slotSuffix, c.ab ? QStringLiteral("_a") : QString()) << c.name;
        EXPECT_EQ(shape.cacheRecovery, c.cacheRecovery) << c.name;
        EXPECT_EQ(shape.fb0Readable, c.fb0) << c.name;
        EXPECT_EQ(shape.screencap, c.screencap) << c.name;
        // Both flags follow from sdk alone: exec-out from 21 and the shell protocol from 24. So
        // the sdk-10 rows expect both false, and the sdk-33 rows expect both true.
        EXPECT_EQ(shape.execOut, c.sdk >= 21) << c.name;
        EXPECT_EQ(shape.shellProtocol, c.sdk >= 24) << c.name;
        EXPECT_EQ(shape.sdcardPath, QLatin1String(c.sdcardPath)) << c.name;
        // The expected model for the sdk-10 rows keeps a trailing CRLF, while the sdk-33 rows
        // expect the bare name.
        EXPECT_EQ(info.strModel, QString::fromUtf8(c.model)) << c.name;
        EXPECT_EQ(info.strRooted, QString::fromUtf8(c.rooted)) << c.name;
        // These are the figures the df table parses: the one-line form and the busybox form for
        // the 2011 rows, and toybox -k for today's. An empty card free value goes with the rows
        // that have no card.
        EXPECT_EQ(info.strDataTotal, QLatin1String(c.dataTotal)) << c.name;
        EXPECT_EQ(info.strSdcardFree, QLatin1String(c.sdcardFree)) << c.name;
        // Build details are checked only from sdk 21 up, which here means the sdk-33 rows.
        if (c.sdk >= 21) {
            EXPECT_EQ(info.strAndroidVersion, QStringLiteral("13")) << c.name;
            EXPECT_EQ(info.strSecurityPatch, QStringLiteral("2024-05-05")) << c.name;
            EXPECT_EQ(info.strBuildId, QStringLiteral("TQ3A.230901.001")) << c.name;
            EXPECT_TRUE(info.strKernelVersion.startsWith(QLatin1String("Linux version 5.10")))
                << c.name;
            // No /cache: nothing to read, and no complaint stored as a log.
            EXPECT_TRUE(info.strRecoveryLog.isEmpty()) << c.name;
        }
    }
}

// Looks through every adb call the probe of a today phone made, and fails on any call meant for
// older phones: remount, busybox df, or the /mnt/sdcard path.
TEST(ProbePhone, PhonesOfTodayAreNeverAskedTheOldWay) {
    kftest::StandIn standIn;
    standIn.AddPhone(QStringLiteral("T1"), kftest::TodayPhone());
    PhoneInfo info;
    info.strSerial = QStringLiteral("T1");
    ProbePhone(info);
    // remount is matched as a whole argument, and the other two as text in the joined line, which
    // also labels failures.
    for (const QStringList& call : standIn.Calls()) {
        const QString line = call.join(QLatin1Char(' '));
        EXPECT_FALSE(call.contains(QStringLiteral("remount"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("busybox df"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("/mnt/sdcard"))) << line.toStdString();
    }
    // The card is asked for where the phone really mounts it.
    EXPECT_TRUE(standIn.Calls().contains(QStringList{
        QStringLiteral("-s"), QStringLiteral("T1"), QStringLiteral("shell"), QStringLiteral("df"),
        QStringLiteral("-k"), QStringLiteral("'/storage/emulated/0'")}));
}

// Only the uid=0 root identity passes. An empty reply, su's errors, a shell uid and xuid=0(root),
// which holds uid=0(root) inside it, all fail.
TEST(SaysUidZero, OnlyARootIdentity) {
    EXPECT_TRUE(SaysUidZero(QStringLiteral("uid=0(root) gid=0(root) context=u:r:magisk:s0\n")));
    for (const char* no :
         {"", "Permission denied\n", "/system/bin/sh: su: inaccessible or not found\n",
          "uid=2000(shell) gid=2000(shell)\n", "su: invalid uid/gid '-c'\n", "xuid=0(root)"}) {
        EXPECT_FALSE(SaysUidZero(QString::fromUtf8(no))) << no;
    }
}

}  // namespace
}  // namespace kf
