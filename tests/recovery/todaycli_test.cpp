// The command line's flash, backup and restore on phones of today: sideload on a stock
// recovery, TWRP on a rooted phone, each judged by what the phone shows afterwards.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include "devicelink/util.h"
#include "jobfixture.h"
#include "platform/knownfolders.h"
#include "support/rompackage.h"
#include "support/testservers.h"
#include "support/toolrun.h"

namespace kftest {
namespace {

const QString kToday = QStringLiteral("TODAY01");

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class TodayCliTest : public JobTest {
protected:
    // Android 13 without /cache; rooted with TWRP, or unrooted with the stock recovery.
    void AddToday(bool twrp) {
        PhoneOptions options = TodayPhone(twrp ? QStringLiteral("magisk") : QStringLiteral("none"));
        options.rooted = twrp;
        options.props.insert(QStringLiteral("ro.serialno"), kToday);
        options.config.insert(QStringLiteral("recovery"),
                              twrp ? QStringLiteral("twrp") : QStringLiteral("stock"));
        options.config.insert(QStringLiteral("reboot_offline_ms"), QStringLiteral("300"));
        m_standin.AddPhone(kToday, options);
        if (twrp) {
            // TWRP's folder on the card is how the probe knows it.
            QDir().mkpath(m_standin.HostPath(kToday, QStringLiteral("/sdcard/TWRP")));
        }
    }

    QString Package(const QString& name, const QByteArray& script) {
        RomPackage package;
        package.updaterScript = script;
        package.metadata =
            "post-build-incremental=200\npost-timestamp=1764547200\n"
            "post-build=heron/swift/swift:14/UP1A/200:user/release-keys\npre-device=swift\n";
        const QString path = m_tmp.filePath(name);
        EXPECT_TRUE(WriteRomPackage(path, package));
        return path;
    }
    QString Good() { return Package(QStringLiteral("ota.zip"), "ui_print(\"Installing\");\n"); }
    QString Rejected() {
        return Package(QStringLiteral("bad.zip"), "abort(\"E3004: This package is for kite\");\n");
    }

    CliResult Cli(QStringList args) {
        args << QStringLiteral("-s") << kToday;
        if (args.contains(QStringLiteral("--wait"))) {
            args << QStringLiteral("--wait-limit") << QStringLiteral("120");
        }
        const ToolRun run =
            RunTool(m_standin.InstallProgram(QStringLiteral("kestrelflasher-cli")), args, 180000);
        return {run.exitCode, QString::fromLocal8Bit(run.out), QString::fromLocal8Bit(run.err)};
    }

    // Starts `flash --wait` of the good package and reads its output until it asks the user to
    // start the sideload from recovery's menu; false when it never asks.
    bool StartFlashUntilAskedForTheMenu(QProcess& cli, QString& out) {
        cli.start(m_standin.InstallProgram(QStringLiteral("kestrelflasher-cli")),
                  {QStringLiteral("flash"), QStringLiteral("--wait"), Good(), QStringLiteral("-s"),
                   kToday, QStringLiteral("--wait-limit"), QStringLiteral("120")});
        for (int i = 0; i < 600; ++i) {
            cli.waitForReadyRead(100);
            out += QString::fromLocal8Bit(cli.readAllStandardOutput());
            if (out.contains(QStringLiteral("The phone is in recovery: choose"))) {
                return true;
            }
        }
        return false;
    }

    // Until adb lists the phone as ready again (a generous bound only guards a hang).
    static bool WaitUntilReady() {
        for (int i = 0; i < 600; ++i) {
            if (kf::AdbDevices().contains(kToday + QStringLiteral("\tdevice"))) {
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }

    QString Incremental() const {
        QFile props(m_standin.Folder() + QStringLiteral("phones/") + kToday +
                    QStringLiteral("/props"));
        props.open(QIODevice::ReadOnly);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("ro.build.version.incremental=(\\S+)"))
                .match(QString::fromUtf8(props.readAll()));
        return m.captured(1);
    }
};

TEST_F(TodayCliTest, SideloadOnStockRecoveryIsJudgedByTheBuildNotAdbsExitCode) {
    AddToday(false);
    // Rejected first: adb sideload exits 0, the build stays, and so does the exit code's verdict.
    const CliResult rejected = Cli({QStringLiteral("flash"), QStringLiteral("--wait"), Rejected()});
    EXPECT_NE(rejected.exitCode, 0) << rejected.out.toStdString();
    EXPECT_TRUE(rejected.out.contains(
        QStringLiteral("Path: Flashing through ADB sideload (no root needed)")))
        << rejected.out.toStdString();
    EXPECT_TRUE(rejected.err.contains(QStringLiteral("not installed: the build is still 10243189")))
        << rejected.err.toStdString();
    EXPECT_EQ(Incremental(), QStringLiteral("10243189"));

    const CliResult installed = Cli({QStringLiteral("flash"), QStringLiteral("--wait"), Good()});
    EXPECT_EQ(installed.exitCode, 0) << installed.out.toStdString() << installed.err.toStdString();
    for (const char* line : {"Rebooting the phone into sideload mode", "Sending the package",
                             "installed", "build 10243189 -> 200"}) {
        EXPECT_TRUE(installed.out.contains(QString::fromUtf8(line))) << line << "\n"
                                                                     << installed.out.toStdString();
    }
    EXPECT_EQ(Incremental(), QStringLiteral("200"));
    // Nothing went to the card: this path needs none.
    EXPECT_FALSE(QFile::exists(
        m_standin.HostPath(kToday, QStringLiteral("/sdcard/KestrelFlasher/ota.zip"))));
}

// Android 9 without root: adbd refuses `reboot sideload` (adb still exits 0), so the phone goes
// to recovery and the user is asked to start the sideload there; the package goes once they did.
TEST_F(TodayCliTest, Android9WithoutRootSideloadsFromTheRecoveryMenu) {
    AddToday(false);
    QFile props(m_standin.Folder() + QStringLiteral("phones/") + kToday + QStringLiteral("/props"));
    ASSERT_TRUE(props.open(QIODevice::Append));
    props.write("ro.build.version.sdk=28\nro.build.version.release=9\n");
    props.close();
    QProcess cli;
    QString out;
    ASSERT_TRUE(StartFlashUntilAskedForTheMenu(cli, out)) << out.toStdString();
    bool inRecovery = false;
    for (int i = 0; i < 600 && !inRecovery; ++i) {
        inRecovery = kf::AdbDevices().contains(kToday + QStringLiteral("\trecovery"));
        QThread::msleep(100);
    }
    EXPECT_TRUE(inRecovery);
    // The user picks "Apply update from ADB".
    m_standin.SetConfig(kToday, QStringLiteral("sideload_auto_reboot"), QStringLiteral("1"));
    m_standin.SetConfig(kToday, QStringLiteral("state"), QStringLiteral("sideload"));
    ASSERT_TRUE(cli.waitForFinished(180000));
    out += QString::fromLocal8Bit(cli.readAllStandardOutput());
    EXPECT_EQ(cli.exitCode(), 0)
        << out.toStdString() << QString::fromLocal8Bit(cli.readAllStandardError()).toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("build 10243189 -> 200"))) << out.toStdString();
}

TEST_F(TodayCliTest, PathsThatCannotWorkAreRefusedWithTheReason) {
    AddToday(false);
    const struct {
        QStringList args;
        int exitCode;
        const char* said;
    } cases[] = {
        {{QStringLiteral("backup")}, 1, "cannot be backed up: that needs TWRP"},
        {{QStringLiteral("restore"), QStringLiteral("x"), QStringLiteral("--method"),
          QStringLiteral("sideload")},
         1,
         "ADB sideload can only flash"},
        // No TWRP there: the phone went to recovery, nothing was sent, and it is back.
        {{QStringLiteral("flash"), Good(), QStringLiteral("--method"), QStringLiteral("twrp")},
         1,
         "The phone's recovery is not TWRP. Nothing was changed; the phone was restarted"},
        {{QStringLiteral("flash"), Good(), QStringLiteral("--method"), QStringLiteral("fastboot")},
         2,
         "--method takes auto, script, twrp, twrp-script or sideload"},
    };
    for (const auto& c : cases) {
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        // A refused TWRP job restarts the phone; the next case needs it back.
        ASSERT_TRUE(WaitUntilReady());
    }
    EXPECT_EQ(Incremental(), QStringLiteral("10243189"));
}

TEST_F(TodayCliTest, TwrpFlashesBacksUpListsAndRestores) {
    AddToday(true);
    // TWRP's folder alone does not make `auto` take TWRP: the user names it.
    const CliResult rejected =
        Cli({QStringLiteral("flash"), QStringLiteral("--wait"), QStringLiteral("--no-backup"),
             QStringLiteral("--method"), QStringLiteral("twrp"), Rejected()});
    EXPECT_NE(rejected.exitCode, 0) << rejected.out.toStdString();
    EXPECT_TRUE(rejected.out.contains(QStringLiteral("Path: Flashing through TWRP")))
        << rejected.out.toStdString();
    EXPECT_TRUE(rejected.err.contains(QStringLiteral("recovery failed the flash")))
        << rejected.err.toStdString();
    EXPECT_EQ(Incremental(), QStringLiteral("10243189"));

    // The job brought the phone back from TWRP after the failure.
    ASSERT_TRUE(WaitUntilReady());

    const CliResult flashed = Cli({QStringLiteral("flash"), QStringLiteral("--wait"),
                                   QStringLiteral("--no-backup"), QStringLiteral("--keep-data"),
                                   QStringLiteral("--method"), QStringLiteral("twrp"), Good()});
    EXPECT_EQ(flashed.exitCode, 0) << flashed.out.toStdString() << flashed.err.toStdString();
    EXPECT_TRUE(flashed.out.contains(QStringLiteral("recovery completed the flash")));
    EXPECT_EQ(Incremental(), QStringLiteral("200"));
    EXPECT_FALSE(QFile::exists(
        m_standin.HostPath(kToday, QStringLiteral("/data/cache/recovery/openrecoveryscript"))));

    const CliResult backup = Cli({QStringLiteral("backup"), QStringLiteral("--wait")});
    EXPECT_EQ(backup.exitCode, 0) << backup.out.toStdString() << backup.err.toStdString();
    const QRegularExpressionMatch name =
        QRegularExpression(
            QStringLiteral("Backup (\\d{4}-\\d\\d-\\d\\d--\\d\\d-\\d\\d-\\d\\d) \\("))
            .match(backup.out);
    ASSERT_TRUE(name.hasMatch()) << backup.out.toStdString();

    const CliResult listed = Cli({QStringLiteral("backups")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.startsWith(name.captured(1) + QLatin1Char('\t')))
        << listed.out.toStdString();

    const CliResult restored =
        Cli({QStringLiteral("restore"), name.captured(1), QStringLiteral("--wait")});
    EXPECT_EQ(restored.exitCode, 0) << restored.out.toStdString() << restored.err.toStdString();
    EXPECT_TRUE(restored.out.contains(QStringLiteral("recovery completed the restore")));

    const CliResult missing =
        Cli({QStringLiteral("restore"), QStringLiteral("2001-01-01--00-00-00")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("no backup named")))
        << missing.err.toStdString();
}

// A reboot into recovery that fails: TWRP run live has sent nothing yet, and nothing is left.
TEST_F(TodayCliTest, TwrpLeavesNothingWhenTheRebootFails) {
    AddToday(true);
    m_standin.SetConfig(kToday, QStringLiteral("reboot_fault"), QStringLiteral("1"));
    const CliResult r = Cli({QStringLiteral("flash"), QStringLiteral("--no-backup"),
                             QStringLiteral("--method"), QStringLiteral("twrp"), Good()});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("did not reboot into recovery")))
        << r.err.toStdString();
    for (const char* left :
         {"/data/cache/recovery/openrecoveryscript", "/sdcard/KestrelFlasher/openrecoveryscript",
          "/sdcard/KestrelFlasher/ota.zip"}) {
        EXPECT_FALSE(QFile::exists(m_standin.HostPath(kToday, QString::fromUtf8(left)))) << left;
    }
}

// A phone returned to stock keeps TWRP's folder: asked for TWRP, the job reboots into the
// recovery, sees it is not TWRP, writes nothing and brings the phone back.
TEST_F(TodayCliTest, TwrpFolderOnAStockRecoveryChangesNothing) {
    AddToday(true);
    m_standin.SetConfig(kToday, QStringLiteral("recovery"), QStringLiteral("stock"));
    m_standin.ClearCalls();
    const CliResult r = Cli({QStringLiteral("flash"), QStringLiteral("--wait"),
                             QStringLiteral("--method"), QStringLiteral("twrp"), Good()});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("The phone's recovery is not TWRP. Nothing was "
                                      "changed; the phone was restarted")))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Failed after the phone was rebooted.")))
        << r.out.toStdString();
    for (const QStringList& call : m_standin.Calls()) {
        EXPECT_FALSE(call.contains(QStringLiteral("push"))) << call.join(' ').toStdString();
    }
    for (const char* left :
         {"/data/cache/recovery/openrecoveryscript", "/cache/recovery/openrecoveryscript",
          "/sdcard/KestrelFlasher/openrecoveryscript", "/sdcard/KestrelFlasher/ota.zip"}) {
        EXPECT_FALSE(QFile::exists(m_standin.HostPath(kToday, QString::fromUtf8(left)))) << left;
    }
    EXPECT_TRUE(WaitUntilReady());
    EXPECT_EQ(Incremental(), QStringLiteral("10243189"));
}

// TWRP run live on an unrooted phone (the kept log would need root): harmless "Failed to
// unmount" lines do not fail a backup, and a good install exits 0.
TEST_F(TodayCliTest, TwrpLiveIgnoresHarmlessLinesAndNeedsNoRoot) {
    AddToday(true);
    m_standin.SetConfig(kToday, QStringLiteral("su"), QStringLiteral("none"));
    m_standin.SetConfig(kToday, QStringLiteral("rooted"), QStringLiteral("0"));
    m_standin.SetConfig(kToday, QStringLiteral("twrp_noise"), QStringLiteral("1"));
    const CliResult backup = Cli({QStringLiteral("backup"), QStringLiteral("--wait")});
    EXPECT_EQ(backup.exitCode, 0) << backup.out.toStdString() << backup.err.toStdString();
    EXPECT_TRUE(backup.out.contains(QStringLiteral("recovery completed the backup")));
    ASSERT_TRUE(WaitUntilReady());
    const CliResult flashed = Cli({QStringLiteral("flash"), QStringLiteral("--wait"),
                                   QStringLiteral("--no-backup"), QStringLiteral("--keep-data"),
                                   QStringLiteral("--method"), QStringLiteral("twrp"), Good()});
    EXPECT_EQ(flashed.exitCode, 0) << flashed.out.toStdString() << flashed.err.toStdString();
    EXPECT_EQ(Incremental(), QStringLiteral("200"));
    EXPECT_FALSE(QFile::exists(
        m_standin.HostPath(kToday, QStringLiteral("/sdcard/KestrelFlasher/ota.zip"))));
}

// A phone already in TWRP is one the jobs use as it is.
TEST_F(TodayCliTest, APhoneAlreadyInTwrpIsFlashed) {
    AddToday(true);
    m_standin.SetConfig(kToday, QStringLiteral("state"), QStringLiteral("recovery"));
    const CliResult r = Cli({QStringLiteral("flash"), QStringLiteral("--wait"),
                             QStringLiteral("--no-backup"), QStringLiteral("--keep-data"), Good()});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("The phone is in TWRP.")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Path: Flashing through TWRP")));
    EXPECT_EQ(Incremental(), QStringLiteral("200"));
}

// Every check a package makes of the phone, judged before anything is sent or rebooted.
TEST_F(TodayCliTest, APackageForAnotherPhoneIsRefusedBeforeAnything) {
    AddToday(false);
    m_standin.SetProp(kToday, QStringLiteral("ro.bootloader"), QStringLiteral("S901BXXU2"));
    const auto make = [this](const char* name, const QByteArray& script, const QByteArray& meta) {
        RomPackage package;
        package.updaterScript = script;
        package.metadata = meta;
        const QString path = m_tmp.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(WriteRomPackage(path, package));
        return path;
    };
    const QByteArray fits = "pre-device=swift\npost-timestamp=1764547200\n";
    const struct {
        QString package;
        const char* said;
    } cases[] = {
        {make("bootloader.zip",
              "assert(getprop(\"ro.bootloader\") == \"S901BXXU1\" || "
              "getprop(\"ro.bootloader\") == \"S901BXXU3\");\n",
              fits),
         "ro.bootloader must be S901BXXU1 or S901BXXU3, this phone's is S901BXXU2"},
        {make("vendor.zip",
              "getprop(\"ro.product.vendor.device\") == \"kite\" || abort(\"E3004: kite\");\n",
              fits),
         "ro.product.vendor.device must be kite, this phone's is empty"},
        {make("device.zip", "ui_print(\"x\");\n", "pre-device=kite|hawk\n"),
         "the package is made for kite, hawk, this phone is swift"},
        {make("incremental.zip", "ui_print(\"x\");\n",
              "pre-device=swift\npre-build-incremental=9999\n"),
         "ro.build.version.incremental must be 9999, this phone's is 10243189"},
        {make("downgrade.zip", "ui_print(\"x\");\n",
              "pre-device=swift\npost-timestamp=1600000000\n"),
         "a downgrade that recovery refuses"},
    };
    for (const auto& c : cases) {
        m_standin.ClearCalls();
        const CliResult r = Cli({QStringLiteral("flash"), QStringLiteral("--wait"), c.package});
        EXPECT_EQ(r.exitCode, 1) << c.said;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Refused: nothing was copied")));
        for (const QStringList& call : m_standin.Calls()) {
            EXPECT_FALSE(call.contains(QStringLiteral("reboot")) ||
                         call.contains(QStringLiteral("sideload")) ||
                         call.contains(QStringLiteral("push")))
                << c.said << ": " << call.join(' ').toStdString();
        }
    }
}

// A full A/B package is a package: sent by sideload and judged by the build; a custom ROM
// without metadata that recovery installs with status 0 is installed.
TEST_F(TodayCliTest, AnAbPackageAndOneWithoutMetadataAreJudgedByWhatIsKnown) {
    AddToday(false);
    RomPackage ab;
    ab.updateBinary = false;
    ab.updaterScriptEntry = false;
    ab.payload = QByteArray(4096, 'p');
    ab.metadata =
        "ota-type=AB\npost-build-incremental=300\npost-timestamp=1764547200\npre-device=swift\n";
    const QString abPath = m_tmp.filePath(QStringLiteral("ab-ota.zip"));
    ASSERT_TRUE(WriteRomPackage(abPath, ab));
    const CliResult r = Cli({QStringLiteral("flash"), QStringLiteral("--wait"), abPath});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(Incremental(), QStringLiteral("300"));

    ASSERT_TRUE(WaitUntilReady());
    // Recovery's log is readable here, so its status is known.
    m_standin.SetConfig(kToday, QStringLiteral("rooted"), QStringLiteral("1"));
    RomPackage custom;
    const QString customPath = m_tmp.filePath(QStringLiteral("custom.zip"));
    ASSERT_TRUE(WriteRomPackage(customPath, custom));
    const CliResult c = Cli({QStringLiteral("flash"), QStringLiteral("--wait"), customPath});
    EXPECT_EQ(c.exitCode, 0) << c.out.toStdString() << c.err.toStdString();
    EXPECT_TRUE(c.out.contains(QStringLiteral("recovery completed the flash")));
}

// Android 5 has no sideload reboot target, and 4.4's old sideload prints no "Total xfer": the
// phone goes to recovery for the menu, and the build after judges.
TEST_F(TodayCliTest, OldAndroidSideloadsFromTheMenuAndIsJudgedByTheBuild) {
    for (const char* sdk : {"21", "19"}) {
        SCOPED_TRACE(sdk);
        m_standin.RemovePhone(kToday);
        AddToday(false);
        m_standin.SetProp(kToday, QStringLiteral("ro.build.version.sdk"), QString::fromUtf8(sdk));
        QProcess cli;
        QString out;
        ASSERT_TRUE(StartFlashUntilAskedForTheMenu(cli, out)) << out.toStdString();
        for (const QStringList& call : m_standin.Calls()) {
            EXPECT_FALSE(call.contains(QStringLiteral("sideload-auto-reboot")));
        }
        m_standin.SetConfig(kToday, QStringLiteral("sideload_auto_reboot"), QStringLiteral("1"));
        m_standin.SetConfig(kToday, QStringLiteral("state"), QStringLiteral("sideload"));
        ASSERT_TRUE(cli.waitForFinished(180000));
        out += QString::fromLocal8Bit(cli.readAllStandardOutput());
        EXPECT_EQ(cli.exitCode(), 0)
            << out.toStdString()
            << QString::fromLocal8Bit(cli.readAllStandardError()).toStdString();
        EXPECT_EQ(Incremental(), QStringLiteral("200"));
    }
}

}  // namespace
}  // namespace kftest

namespace kftest {
namespace {

// SIGTERM to the command line during a sideload ends adb with it: no adb streams on.
TEST_F(TodayCliTest, SigtermDuringASideloadLeavesNoAdbBehind) {
    AddToday(false);
    m_standin.SetConfig(kToday, QStringLiteral("sideload_bytes_per_s"), QStringLiteral("200000"));
    RomPackage big;
    big.exactSize = 4000000;
    const QString path = m_tmp.filePath(QStringLiteral("big.zip"));
    ASSERT_TRUE(WriteRomPackage(path, big));
    QProcess cli;
    cli.start(m_standin.InstallProgram(QStringLiteral("kestrelflasher-cli")),
              {QStringLiteral("flash"), QStringLiteral("--method"), QStringLiteral("sideload"),
               path, QStringLiteral("-s"), kToday});
    QString out;
    for (int i = 0; i < 600 && !out.contains(QStringLiteral("Sending the package")); ++i) {
        cli.waitForReadyRead(100);
        out += QString::fromLocal8Bit(cli.readAllStandardOutput());
    }
    ASSERT_TRUE(out.contains(QStringLiteral("Sending the package"))) << out.toStdString();
    ASSERT_TRUE(WaitFor([&] { return !m_standin.RunningPids().isEmpty(); }));
    cli.terminate();
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_TRUE(WaitFor([&] { return m_standin.RunningPids().isEmpty(); }, 10000));
}

}  // namespace
}  // namespace kftest
