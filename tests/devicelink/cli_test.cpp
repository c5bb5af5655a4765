/*
 * Runs the built kestrelflasher-cli as a separate process against phones registered with
 * kftest::StandIn. It checks exit codes, stdout and stderr for the devices, info, screenshot and
 * backups commands. CliTest installs the tool into the StandIn program folder, where it looks for
 * adb beside itself. Run launches it with a 60 s limit and returns code, stdout and stderr.
 * Between runs the tests change phones, config, files or the adb binary, then compare exact
 * one-line messages, JSON values and written files.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "devicelink/devicesearch.h"
#include "support/qtapp.h"
#include "support/standin.h"
#include "support/toolrun.h"

namespace kf {
namespace {

struct Result {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

class CliTest : public ::testing::Test {
protected:
    // RunTool caps each run at 60000 ms, and its exit code, stdout and stderr are copied into a
    // Result.
    Result Run(const QStringList& args) {
        const kftest::ToolRun run = kftest::RunTool(program, args, 60000);
        return {run.exitCode, run.out, run.err};
    }

    // standIn must be declared before program, because program is initialised from
    // standIn.InstallProgram and members are built in declaration order.
    kftest::StandIn standIn;
    // The tool finds adb beside its own executable, like the program.
    QString program = standIn.InstallProgram(QStringLiteral("kestrelflasher-cli"));
};

TEST_F(CliTest, DevicesListsReadyPhonesOrFailsWithOneLine) {
    // With no phone registered, the tool must fail with exactly one line on stderr.
    Result r = Run({QStringLiteral("devices")});
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.err, "kestrelflasher-cli: no phone connected\n");

    // A phone that is listed but not ready: what to do, as the window says it.
    const struct {
        const char* state;
        const char* said;
    } notReady[] = {
        {"offline", "kestrelflasher-cli: phone A is offline; wait for it, or plug it in again\n"},
        {"unauthorized",
         "kestrelflasher-cli: phone A has not allowed USB debugging yet: unlock it and accept the "
         "prompt on its screen\n"},
        {"no permissions",
         "kestrelflasher-cli: no permission to access phone A: the udev rule for adb is missing "
         "(install android-sdk-platform-tools-common, then plug the phone in again)\n"},
        {"recovery", "kestrelflasher-cli: phone A is in recovery mode; reboot it into Android\n"},
        {"bootloader",
         "kestrelflasher-cli: phone A is in bootloader mode; reboot it into Android\n"},
        {"unknown state", "kestrelflasher-cli: no phone ready (A is unknown state)\n"},
    };
    // Each round registers A again in the next state, and both devices and info must give the same
    // advice for it.
    for (const auto& c : notReady) {
        standIn.AddPhone(QStringLiteral("A"), {.state = QString::fromUtf8(c.state)});
        for (const char* command : {"devices", "info"}) {
            r = Run({QString::fromUtf8(command)});
            EXPECT_NE(r.code, 0) << c.state;
            EXPECT_EQ(r.err, c.said) << command;
        }
    }
    // A is left offline, so the listing below shows only B and C, sorted even though C was added
    // first.
    standIn.AddPhone(QStringLiteral("A"), {.state = QStringLiteral("offline")});

    standIn.AddPhone(QStringLiteral("C"));
    standIn.AddPhone(QStringLiteral("B"));
    r = Run({QStringLiteral("devices")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "B\nC\n");

    // Without the adb binary beside the tool, the failure names the path it tried, on one line.
    QFile::remove(standIn.ProgramFolder() + QStringLiteral("adb/adb"));
    r = Run({QStringLiteral("devices")});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.startsWith("kestrelflasher-cli: adb not found at ")) << r.err.data();
    EXPECT_EQ(r.err.count('\n'), 1);
}

// An adb that never answers: SIGTERM or SIGINT ends the tool, and no adb outlives it.
TEST_F(CliTest, TerminationEndsTheToolAndEveryAdbItStarted) {
    standIn.AddPhone(QStringLiteral("A"));
    // Any adb call starting with shell hangs, so the info probe blocks and the signal arrives
    // while adb children are still running.
    standIn.Hang({QStringLiteral("shell")});
    for (const int signal : {SIGTERM, SIGINT}) {
        // The pid file is cleared each round so that Pids counts only the processes started by
        // this round's tool.
        QFile::remove(standIn.Folder() + QStringLiteral("pids"));
        QProcess cli;
        cli.start(program, {QStringLiteral("info")});
        ASSERT_TRUE(cli.waitForStarted(30000));
        // devices, then the probe's first query and its helper, which hang.
        ASSERT_TRUE(kftest::WaitUntil([&] { return standIn.Pids().size() >= 3; }));
        ::kill(pid_t(cli.processId()), signal);
        // The tool must exit within 30 s of each signal, and afterwards no recorded adb pid may
        // still be running.
        ASSERT_TRUE(cli.waitForFinished(30000)) << signal;
        EXPECT_TRUE(kftest::WaitUntil([&] { return standIn.RunningPids().isEmpty(); }))
            << "adb outlived the tool after signal " << signal;
    }
}

TEST_F(CliTest, FindsAdbBesideItselfInAFolderWithBlanks) {
    standIn.AddPhone(QStringLiteral("A"));
    // The folder name holds a blank, so the adb path the tool builds from its own location must
    // cope with spaces.
    const QString folder = standIn.Folder() + QStringLiteral("my phone tools/");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("adb")));
    // adb here is a symbolic link to the adb-standin binary. The tool is hard-linked next to it,
    // so the tool's own path in this folder decides where adb is looked up.
    ASSERT_TRUE(QFile::link(QStringLiteral(KF_TEST_BIN_DIR "/adb-standin"),
                            folder + QStringLiteral("adb/adb")));
    program = folder + QStringLiteral("kestrelflasher-cli");
    ASSERT_EQ(
        ::link(QFile::encodeName(standIn.ProgramFolder() + QStringLiteral("kestrelflasher-cli"))
                   .constData(),
               QFile::encodeName(program).constData()),
        0);
    const Result r = Run({QStringLiteral("devices")});
    EXPECT_EQ(r.code, 0) << r.err.data();
    EXPECT_EQ(r.out, "A\n");
}

TEST_F(CliTest, InfoJsonGivesCleanValuesUnderStableKeysForPhonesOfEveryEra) {
    // An older phone with /sdcard and a TodayPhone cover both eras. Each expected object lists
    // only the keys to compare, so the output may hold others.
    standIn.AddPhone(QStringLiteral("HT9CRP123"), {.sdcard = QStringLiteral("/sdcard")});
    standIn.AddPhone(QStringLiteral("T1"), kftest::TodayPhone());
    const struct {
        const char* serial;
        QJsonObject expected;
    } cases[] = {
        {"HT9CRP123",
         {{"serial", "HT9CRP123"},
          {"model", "Falcon X1"},
          {"manufacturer", "Heron"},
          {"android_version", "2.3.4"},
          {"sdk", 10},
          {"baseband", "32.49.00.32U_5.14.05.17"},
          {"rooted", true},
          {"root_method", "adbd"},
          {"ab_slots", false},
          {"cache_recovery", true},
          {"data_total_kb", 1523840},
          {"sdcard", "/sdcard"},
          {"sdcard_total_kb", 7757824}}},
        {"T1",
         {{"serial", "T1"},
          {"model", "Swift 7 Pro"},
          {"android_version", "13"},
          {"security_patch", "2024-05-05"},
          {"sdk", 33},
          {"build", "TQ3A.230901.001"},
          {"rooted", true},
          {"root_method", "su -c"},
          {"shell", "toybox"},
          {"ab_slots", true},
          {"slot", "_a"},
          {"cache_recovery", false},
          {"data_total_kb", 115084732},
          {"data_free_kb", 109711228},
          {"sdcard", "/storage/emulated/0"},
          {"sdcard_free_kb", 109711228}}},
    };
    for (const auto& c : cases) {
        const Result r = Run({QStringLiteral("info"), QStringLiteral("--json"),
                              QStringLiteral("-s"), QLatin1String(c.serial)});
        ASSERT_EQ(r.code, 0) << r.err.data();
        QJsonParseError error;
        const QJsonObject json = QJsonDocument::fromJson(r.out, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.data();
        // A listed key missing from json yields an undefined QJsonValue, which fails the
        // comparison.
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
            EXPECT_EQ(json.value(it.key()), it.value())
                << c.serial << ' ' << it.key().toStdString();
        }
        EXPECT_FALSE(r.out.contains('\r')) << c.serial;
        EXPECT_FALSE(json.contains(QStringLiteral("recovery_log"))) << "only on request";
        // Every key must be lower case and free of blanks, whatever the phone.
        for (const QString& key : json.keys()) {
            EXPECT_EQ(key, key.toLower()) << key.toStdString();
            EXPECT_FALSE(key.contains(QLatin1Char(' '))) << key.toStdString();
        }
    }
    // With --recovery-log the key appears and holds the log text, which starts with "Starting
    // recovery".
    const Result withLog =
        Run({QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("--recovery-log"),
             QStringLiteral("-s"), QStringLiteral("HT9CRP123")});
    EXPECT_TRUE(QJsonDocument::fromJson(withLog.out)
                    .object()
                    .value(QStringLiteral("recovery_log"))
                    .toString()
                    .startsWith(QStringLiteral("Starting recovery")));
}

TEST_F(CliTest, InfoShowsReadableLinesAndRefusesWithoutAPhone) {
    Result r = Run({QStringLiteral("info")});
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.err, "kestrelflasher-cli: no phone connected\n");

    // sdcard set to none registers a phone without a card, which info shows as "no SD card".
    standIn.AddPhone(QStringLiteral("A"), {.sdcard = QStringLiteral("none")});
    r = Run({QStringLiteral("info")});
    ASSERT_EQ(r.code, 0) << r.err.data();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.startsWith(QStringLiteral("Serial:        A\n"))) << r.out.data();
    EXPECT_TRUE(out.contains(QStringLiteral("\nModel:         Falcon X1\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("\nRooted:        yes (adbd)\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("\nPhone storage: 465.37 MB free of 1.45 GB\n")))
        << r.out.data();
    EXPECT_TRUE(out.contains(QStringLiteral("\nSD card:       no SD card\n")));
    EXPECT_FALSE(out.contains(QLatin1Char('\r')));
    EXPECT_FALSE(out.contains(QStringLiteral("Starting recovery")));
    EXPECT_FALSE(out.contains(QStringLiteral("str"))) << "no internal names";

    // An unknown option, or -s without a serial, is a usage error with exit code 2. A missing
    // phone below gives code 1 instead.
    for (const QStringList& bad : {QStringList{QStringLiteral("info"), QStringLiteral("--xml")},
                                   QStringList{QStringLiteral("info"), QStringLiteral("-s")}}) {
        EXPECT_EQ(Run(bad).code, 2) << bad.join(' ').toStdString();
    }
    r = Run({QStringLiteral("info"), QStringLiteral("-s"), QStringLiteral("NOPE")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("NOPE")) << r.err.data();

    // A named phone that is missing is missing, however many others are connected; one that
    // is listed but not ready says what it needs.
    standIn.AddPhone(QStringLiteral("B"));
    // C is listed but unauthorized, so naming it gives the USB debugging advice rather than "not
    // connected".
    standIn.AddPhone(QStringLiteral("C"), {.state = QStringLiteral("unauthorized")});
    r = Run({QStringLiteral("info"), QStringLiteral("-s"), QStringLiteral("NOPE")});
    EXPECT_EQ(r.err, "kestrelflasher-cli: phone NOPE is not connected\n");
    r = Run({QStringLiteral("info"), QStringLiteral("-s"), QStringLiteral("C")});
    EXPECT_TRUE(r.err.contains("phone C has not allowed USB debugging")) << r.err.data();

    // --json holds whole values; the lines shorten the long ones.
    r = Run({QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("-s"),
             QStringLiteral("B")});
    // JSON keeps the whole kernel string, ending in its time zone and year. The readable line cuts
    // it short and appends three dots.
    const QString kernel =
        QJsonDocument::fromJson(r.out).object().value(QStringLiteral("kernel")).toString();
    EXPECT_TRUE(kernel.endsWith(QStringLiteral("CST 2011"))) << kernel.toStdString();
    r = Run({QStringLiteral("info"), QStringLiteral("-s"), QStringLiteral("B")});
    EXPECT_TRUE(
        r.out.contains("\nKernel:        Linux version 2.6.35.7-perf-g1d4bb9a (builder@buil...\n"))
        << r.out.data();
}

TEST_F(CliTest, ScreenshotOfAPhoneOfTodayIsItsScreencapPixelForPixel) {
    standIn.AddPhone(QStringLiteral("T1"), kftest::TodayPhone());
    standIn.AddPhone(QStringLiteral("A"));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("x.png"));
    Result r = Run({QStringLiteral("screenshot"), png, QStringLiteral("-s"), QStringLiteral("T1")});
    ASSERT_EQ(r.code, 0) << r.err.data();
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(8).startsWith("\x89PNG")) << "a real PNG, not a BMP by another name";

    // The screen is read straight from adb exec-out screencap -p and compared with the saved file.
    QProcess adb;
    adb.start(standIn.ProgramFolder() + QStringLiteral("adb/adb"),
              {QStringLiteral("-s"), QStringLiteral("T1"), QStringLiteral("exec-out"),
               QStringLiteral("screencap"), QStringLiteral("-p")});
    ASSERT_TRUE(adb.waitForFinished(60000));
    const QImage phone = QImage::fromData(adb.readAllStandardOutput(), "PNG");
    const QImage saved(png);
    ASSERT_FALSE(phone.isNull());
    ASSERT_EQ(saved.size(), phone.size());
    // Both images are converted to RGB32 first, so only pixel differences can fail the check, not
    // format differences.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              phone.convertToFormat(QImage::Format_RGB32));

    // The 2011 phone: BMP by name, PNG otherwise.
    const QString bmp = dir.filePath(QStringLiteral("old.bmp"));
    r = Run({QStringLiteral("screenshot"), bmp, QStringLiteral("-s"), QStringLiteral("A")});
    ASSERT_EQ(r.code, 0) << r.err.data();
    QFile bmpFile(bmp);
    ASSERT_TRUE(bmpFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(bmpFile.read(2) == "BM");
}

TEST_F(CliTest, BackupsAreListedNewestFirstWithSizesOrSayThereIsNoCard) {
    standIn.AddPhone(QStringLiteral("A"));
    standIn.AddPhone(QStringLiteral("N"), {.sdcard = QStringLiteral("none")});
    const QString folder = QStringLiteral("/sdcard/clockworkmod/backup/");
    // Two backups of 2048 and 4096 bytes are created; the July folder name is the newer date.
    standIn.WriteFile(QStringLiteral("A"), folder + QStringLiteral("2011-06-01.10.00.00/a.img"),
                      QByteArray(2048, 'a'));
    standIn.WriteFile(QStringLiteral("A"), folder + QStringLiteral("2011-07-01.10.00.00/a.img"),
                      QByteArray(4096, 'a'));
    Result r = Run({QStringLiteral("backups"), QStringLiteral("-s"), QStringLiteral("A")});
    ASSERT_EQ(r.code, 0) << r.err.data();
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.data();
    // Each line is the backup name, a tab, and a size ending in KB, with the July backup first.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("2011-07-01.10.00.00\t"))) << r.out.data();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2011-06-01.10.00.00\t"))) << r.out.data();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("KB"))) << r.out.data();

    // A phone without an SD card still exits with code 0 and prints one sentence instead of an
    // empty list.
    r = Run({QStringLiteral("backups"), QStringLiteral("-s"), QStringLiteral("N")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "The phone has no SD card.\n");
}

}  // namespace
}  // namespace kf
