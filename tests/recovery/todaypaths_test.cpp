// Sideload, TWRP's script and TWRP's backups against the phone stand-in's phone of today.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "devicelink/util.h"
#include "parsers/sideloadoutput.h"
#include "platform/knownfolders.h"
#include "recovery/packagemetadata.h"
#include "recovery/twrp/openrecoveryscript.h"
#include "recovery/twrp/twrpbackups.h"
#include "recovery/twrp/twrplogread.h"
#include "support/rompackage.h"
#include "support/standin.h"

namespace kf {
namespace {

const QString kSerial = QStringLiteral("TODAY01");

// Exit code and decoded output of one adb client run; the tests check both, because adb can exit 0
// while the phone refused the package.
struct AdbRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the adb client from AdbToolPath against kSerial only, waiting up to 120 seconds; stdout and
// stderr are decoded in the local 8-bit encoding and kept apart.
AdbRun Adb(const QStringList& args) {
    QProcess process;
    process.start(AdbToolPath(), QStringList{QStringLiteral("-s"), kSerial} + args);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

class TodayPathsTest : public ::testing::Test {
protected:
    // An Android 13 phone: no /cache (A/B), the card at /sdcard, LF line ends.
    void AddPhone(const QString& recovery, bool rooted, const QString& sdk = QStringLiteral("33")) {
        kftest::PhoneOptions options;
        options.sdcard = QStringLiteral("/sdcard");
        options.rooted = rooted;
        options.crlf = false;
        // The phone starts at incremental 100 and every package from Package announces 200, so an
        // install that took shows as ReadBuildIdentity going from 100 to 200.
        options.props = {{QStringLiteral("ro.build.version.sdk"), sdk},
                         {QStringLiteral("ro.product.device"), QStringLiteral("kite")},
                         {QStringLiteral("ro.build.version.incremental"), QStringLiteral("100")},
                         {QStringLiteral("ro.build.date.utc"), QStringLiteral("1700000000")},
                         {QStringLiteral("ro.build.fingerprint"), QStringLiteral("h/kite:13/100")}};
        options.config = {{QStringLiteral("recovery"), recovery},
                          {QStringLiteral("reboot_offline_ms"), QStringLiteral("0")}};
        standIn.AddPhone(kSerial, options);
        // The phone's /cache is a host folder; deleting it after AddPhone leaves the phone without
        // one, as the A/B layout above needs.
        QDir(standIn.HostPath(kSerial, QStringLiteral("/cache"))).removeRecursively();
    }

    // Writes a ROM zip into dir and returns its path; kite as pre-device matches the phone, falcon
    // does not, and the empty one is used where the script's assert rejects the package.
    // EXPECT_TRUE stands here because gtest's ASSERT macros need a void function.
    QString Package(const QString& name, const QByteArray& preDevice,
                    const QByteArray& script = "ui_print(\"Installing\");\n") {
        kftest::RomPackage package;
        package.updaterScript = script;
        package.metadata =
            "post-build-incremental=200\npost-timestamp=1764547200\n"
            "post-build=h/kite:13/200\npre-device=" +
            preDevice + "\n";
        const QString path = dir.filePath(name);
        EXPECT_TRUE(kftest::WriteRomPackage(path, package));
        return path;
    }

    kftest::StandIn standIn;
    QTemporaryDir dir;
};

// The phone's state as `devices` lists it.
QString ListedState() {
    // Finds the line that is kSerial followed by a tab and returns all after that tab, such as
    // device, sideload or recovery; empty when the phone is not listed.
    const QString listing = AdbDevices();
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        if (line.startsWith(kSerial + QLatin1Char('\t'))) {
            return line.section(QLatin1Char('\t'), 1);
        }
    }
    return {};
}

TEST_F(TodayPathsTest, SideloadVerdictComesFromTheBuildNotAdbsExitCode) {
    AddPhone(QStringLiteral("stock"), false);
    const QString good = Package(QStringLiteral("ota.zip"), "kite");
    const QString wrong = Package(QStringLiteral("other.zip"), "falcon");
    const QString asserted = Package(QStringLiteral("asserted.zip"), "",
                                     "assert(getprop(\"ro.product.device\") == \"falcon\");\n");
    // 256 KiB of x bytes, a file that is no zip at all, which the recovery logs with status 2 in
    // the table below.
    const QString corrupt = dir.filePath(QStringLiteral("corrupt.zip"));
    {
        QFile file(corrupt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(256 * 1024, 'x'));
    }

    // Not yet in sideload: adb says so and fails.
    AdbRun run = Adb({QStringLiteral("sideload"), good});
    EXPECT_EQ(run.exitCode, 1);
    // The second argument is the package size in the loop below; only the error line is checked
    // here.
    EXPECT_EQ(ParseSideloadOutput(run.out + run.err, 1).errors.value(0),
              QStringLiteral("adb: sideload connection failed: closed"));

    // Per package: the outcome JudgeSideload must reach, the incremental after the attempt, and
    // the status in last_log. Wrong device and failed assert both log 1, the unreadable zip 2. The
    // good package comes last, since the other rows expect build 100, which holds only until it
    // installs 200.
    struct Case {
        QString package;
        SideloadOutcome outcome;
        QString buildAfter;
        int status;  // what the recovery logs
    } cases[] = {{wrong, SideloadOutcome::NotInstalled, QStringLiteral("100"), 1},
                 {asserted, SideloadOutcome::NotInstalled, QStringLiteral("100"), 1},
                 {corrupt, SideloadOutcome::NotInstalled, QStringLiteral("100"), 2},
                 {good, SideloadOutcome::Installed, QStringLiteral("200"), 0}};
    for (const Case& c : cases) {
        const BuildIdentity before = ReadBuildIdentity(kSerial);
        ASSERT_EQ(Adb({QStringLiteral("reboot"), QStringLiteral("sideload-auto-reboot")}).exitCode,
                  0);
        EXPECT_EQ(ListedState(), QStringLiteral("sideload"));
        // A phone waiting for a package answers nothing else.
        EXPECT_EQ(AdbShell(kSerial, {QStringLiteral("id")}, 5000),
                  QStringLiteral("error: closed\n"));
        EXPECT_TRUE(ReadBuildIdentity(kSerial).Empty());

        run = Adb({QStringLiteral("sideload"), c.package});
        EXPECT_EQ(run.exitCode, 0) << c.package.toStdString();  // even for the rejected one
        // Only stdout is parsed, with the package's host size for the percentage; stderr is
        // printed only when the check fails.
        const SideloadProgress progress = ParseSideloadOutput(run.out, QFileInfo(c.package).size());
        EXPECT_TRUE(progress.finished);
        EXPECT_TRUE(progress.errors.isEmpty()) << run.err.toStdString();
        EXPECT_GT(progress.percent, 0);
        // sideload-auto-reboot brings the phone back to Android whatever the result, so every case
        // starts from the device state.
        EXPECT_EQ(ListedState(), QStringLiteral("device"));

        const BuildIdentity after = ReadBuildIdentity(kSerial);
        EXPECT_EQ(after.incremental, c.buildAfter);
        const std::optional<int> status = ParseAdbInstallStatus(QString::fromUtf8(
            standIn.ReadFile(kSerial, QStringLiteral("/data/misc/recovery/last_log"))));
        EXPECT_EQ(status, c.status) << c.package.toStdString();
        // The verdict weighs the identity before and after, the package's metadata and the logged
        // status; adb's exit code plays no part.
        const SideloadVerdict verdict =
            JudgeSideload(before, after, ReadPackageMetadata(c.package), status);
        EXPECT_EQ(verdict.outcome, c.outcome) << verdict.reason.toStdString();
    }
}

TEST_F(TodayPathsTest, RebootIntoSideloadNeedsRootedAdbdBeforeAndroid10) {
    // SDK 28 is before Android 10 and the phone is not rooted, so adbd refuses the sideload
    // reboot.
    AddPhone(QStringLiteral("stock"), false, QStringLiteral("28"));
    AdbRun run = Adb({QStringLiteral("reboot"), QStringLiteral("sideload")});
    // adbd refuses on the service: adb prints it and still exits 0.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(SideloadRebootRefusal(run.out),
              QStringLiteral("'adb root' is required for 'adb reboot sideload'."));
    EXPECT_EQ(ListedState(), QStringLiteral("device"));
    standIn.SetConfig(kSerial, QStringLiteral("adbd_root"), QStringLiteral("1"));
    EXPECT_EQ(Adb({QStringLiteral("reboot"), QStringLiteral("sideload")}).exitCode, 0);
    EXPECT_EQ(ListedState(), QStringLiteral("sideload"));

    // Without auto-reboot the phone stays in recovery after the install.
    EXPECT_EQ(
        Adb({QStringLiteral("sideload"), Package(QStringLiteral("ota.zip"), "kite")}).exitCode, 0);
    EXPECT_EQ(ListedState(), QStringLiteral("recovery"));
}

// The script goes where root would write it; TWRP runs it on `reboot recovery`.
TEST_F(TodayPathsTest, TwrpScriptInstallsOrStaysInRecoveryWithTheReason) {
    AddPhone(QStringLiteral("twrp"), true);
    // Copies the host zip's bytes onto the phone's /sdcard, where the script and twrp install
    // refer to it.
    standIn.WriteFile(kSerial, QStringLiteral("/sdcard/KestrelFlasher/ota.zip"), [&] {
        QFile f(Package(QStringLiteral("ota.zip"), "kite"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    standIn.WriteFile(kSerial, QStringLiteral("/sdcard/KestrelFlasher/bad.zip"), [&] {
        QFile f(Package(QStringLiteral("bad.zip"), "kite",
                        "abort(\"E3004: This package is for kite_pro\");\n"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    const QString script = standIn.HostPath(kSerial, OpenRecoveryScriptPath(false));
    // The script's folder is created on the host first, so the write below has a folder to land
    // in.
    QDir().mkpath(QFileInfo(script).absolutePath());

    // Rejected: TWRP stays in recovery, its log in /tmp says why.
    const QString bad = QStringLiteral("/sdcard/KestrelFlasher/bad.zip");
    // Wipe cache, then install the bad package; the failed install is what keeps TWRP in recovery.
    ASSERT_TRUE(
        WriteOpenRecoveryScript(script, {OrsWipeStatement(OrsWipe::Cache), OrsInstall(bad)}));
    ASSERT_EQ(Adb({QStringLiteral("reboot"), QStringLiteral("recovery")}).exitCode, 0);
    EXPECT_EQ(ListedState(), QStringLiteral("recovery"));
    // True reads the log of the recovery that is running, which the comment above places in /tmp;
    // later calls pass false for the gzipped copy kept in /data/recovery.
    const TwrpLogRead inRecovery = ReadTwrpLog(kSerial, true, false);
    ASSERT_TRUE(inRecovery.complete) << inRecovery.error.toStdString();
    const QString tmpLog = inRecovery.text;
    const TwrpVerdict rejected = ParseTwrpVerdict(tmpLog, {}, TwrpAction::Install, bad);
    EXPECT_EQ(rejected.outcome, RecoveryOutcome::Failed);
    // Either TWRP's line for the abort or the updater's error exit counts as the reason.
    EXPECT_TRUE(rejected.lines.contains(QStringLiteral("E3004: This package is for kite_pro")) ||
                rejected.lines.contains(QStringLiteral("Updater process ended with ERROR: 7")))
        << rejected.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFile::exists(script));

    // The same phone, still in TWRP, installs the good package live through `twrp`.
    const QString good = QStringLiteral("/sdcard/KestrelFlasher/ota.zip");
    EXPECT_TRUE(AdbShell(kSerial, {QStringLiteral("twrp"), QStringLiteral("install"), good}, 5000)
                    .contains(QStringLiteral("RC=0")));
    const QString liveLog = ReadTwrpLog(kSerial, true, false).text;
    // Both logs come from the same running recovery, so the earlier text, with its failed install,
    // is handed in beside the new one.
    EXPECT_EQ(ParseTwrpVerdict(liveLog, tmpLog, TwrpAction::Install, good).outcome,
              RecoveryOutcome::Done);

    // Back in Android, a script that runs through reboots, and the log is kept gzipped.
    ASSERT_EQ(Adb({QStringLiteral("reboot")}).exitCode, 0);
    EXPECT_EQ(ListedState(), QStringLiteral("device"));
    ASSERT_TRUE(WriteOpenRecoveryScript(script, {OrsInstall(good)}));
    ASSERT_EQ(Adb({QStringLiteral("reboot"), QStringLiteral("recovery")}).exitCode, 0);
    // This time the install succeeds and TWRP reboots by itself, so adb sees the phone back in
    // Android.
    EXPECT_EQ(ListedState(), QStringLiteral("device"));
    const TwrpLogRead kept = ReadTwrpLog(kSerial, false, false);
    ASSERT_TRUE(kept.complete) << kept.error.toStdString();
    EXPECT_EQ(ParseTwrpVerdict(kept.text, {}, TwrpAction::Install, good).outcome,
              RecoveryOutcome::Done);
    // Kept where the shell may not pull it: without su, a reason that says so.
    standIn.SetConfig(kSerial, QStringLiteral("rooted"), QStringLiteral("0"));
    const TwrpLogRead noRoot = ReadTwrpLog(kSerial, false, false);
    EXPECT_FALSE(noRoot.complete);
    EXPECT_TRUE(noRoot.error.contains(QStringLiteral("needs root"))) << noRoot.error.toStdString();
    standIn.SetConfig(kSerial, QStringLiteral("rooted"), QStringLiteral("1"));
    // Gone from where it was kept: a reason, never a verdict.
    QFile::remove(standIn.HostPath(kSerial, QStringLiteral("/data/recovery/log.gz")));
    const TwrpLogRead missing = ReadTwrpLog(kSerial, false, false);
    EXPECT_FALSE(missing.complete);
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_EQ(ReadBuildIdentity(kSerial).incremental, QStringLiteral("200"));
}

TEST_F(TodayPathsTest, TwrpBackupsListedNewestFirstAndRestoredByName) {
    AddPhone(QStringLiteral("twrp"), true);
    // settings.db reads first when the older backup is taken and second for the newer, which the
    // restore below tells apart.
    standIn.WriteFile(kSerial, QStringLiteral("/data/app/settings.db"), "first");
    const QString script = standIn.HostPath(kSerial, OpenRecoveryScriptPath(false));
    QDir().mkpath(QFileInfo(script).absolutePath());

    const QStringList names{QStringLiteral("older"), QStringLiteral("newer")};
    for (const QString& name : names) {
        ASSERT_TRUE(WriteOpenRecoveryScript(script, {OrsBackup(QStringLiteral("SDB"), name)}));
        ASSERT_EQ(Adb({QStringLiteral("reboot"), QStringLiteral("recovery")}).exitCode, 0);
        // After a successful backup the phone is back in Android, so its log is the gzipped copy
        // in /data/recovery.
        const GunzipResult log =
            Gunzip(standIn.ReadFile(kSerial, QStringLiteral("/data/recovery/log.gz")));
        EXPECT_EQ(ParseTwrpVerdict(QString::fromUtf8(log.data), {}, TwrpAction::Backup).outcome,
                  RecoveryOutcome::Done);
        standIn.WriteFile(kSerial, QStringLiteral("/data/app/settings.db"), "second");
    }
    // Folder times decide the order, whatever the names say.
    const QString folder =
        standIn.HostPath(kSerial, QStringLiteral("/sdcard/TWRP/BACKUPS/") + kSerial);
    // Both folders can get the same time when the backups run back to back; moving older's time
    // back 48 hours makes its place in the list come from the time alone.
    const std::filesystem::path older =
        QFile::encodeName(folder + QStringLiteral("/older")).toStdString();
    std::filesystem::last_write_time(
        older, std::filesystem::last_write_time(older) - std::chrono::hours(48));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/newer/data.ext4.win")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/newer/boot.emmc.win")));

    // The second argument names the folder under /sdcard/TWRP/BACKUPS to list; here it is the
    // phone's own serial.
    const BackupListing listing = ReadTwrpBackupList(kSerial, kSerial);
    ASSERT_TRUE(listing.bListed) << listing.strError.toStdString();
    ASSERT_EQ(listing.entries.size(), 2);
    EXPECT_EQ(listing.entries[0].strName, QStringLiteral("newer"));
    EXPECT_EQ(listing.entries[1].strName, QStringLiteral("older"));
    EXPECT_GT(listing.entries[0].nBytes, 0);

    // Restoring "older" brings its data back; a missing backup fails in TWRP's words.
    ASSERT_TRUE(WriteOpenRecoveryScript(
        script, {OrsRestore(QStringLiteral("older"), QStringLiteral("SDB"))}));
    ASSERT_EQ(Adb({QStringLiteral("reboot"), QStringLiteral("recovery")}).exitCode, 0);
    EXPECT_EQ(standIn.ReadFile(kSerial, QStringLiteral("/data/app/settings.db")),
              QByteArray("first"));
    QDir().mkpath(QFileInfo(script).absolutePath());  // the restore replaced /data
    ASSERT_TRUE(WriteOpenRecoveryScript(
        script, {OrsRestore(QStringLiteral("gone"), QStringLiteral("SDB"))}));
    // A restore of a backup that does not exist fails, leaving TWRP in recovery with its log in
    // /tmp/recovery.log.
    ASSERT_EQ(Adb({QStringLiteral("reboot"), QStringLiteral("recovery")}).exitCode, 0);
    EXPECT_EQ(ListedState(), QStringLiteral("recovery"));
    EXPECT_EQ(ParseTwrpVerdict(
                  QString::fromUtf8(standIn.ReadFile(kSerial, QStringLiteral("/tmp/recovery.log"))),
                  {}, TwrpAction::Restore)
                  .outcome,
              RecoveryOutcome::Failed);

    // No backups yet on another serial: listed, empty.
    EXPECT_TRUE(ReadTwrpBackupList(kSerial, QStringLiteral("OTHER")).entries.isEmpty());
    EXPECT_FALSE(ReadTwrpBackupList(kSerial, QStringLiteral("../x")).bListed);
}

}  // namespace
}  // namespace kf
