#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "jobfixture.h"
#include "support/rompackage.h"
#include "support/toolrun.h"

namespace kftest {
namespace {

const QString kSerialText = QString::fromLatin1(JobTest::kSerial);

// One tool run's outcome; out and err are kept apart so tests can check which stream a message
// went to.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class CliTest : public JobTest {
protected:
    CliResult Cli(const QStringList& args) {
        const ToolRun run =
            RunTool(m_standin.InstallProgram(QStringLiteral("kestrelflasher-cli")), args);
        return {run.exitCode, QString::fromLocal8Bit(run.out), QString::fromLocal8Bit(run.err)};
    }
};

TEST_F(CliTest, FlashPrintsEachStageAndExitsZeroOnceRecoveryHasThePhone) {
    // At 2,000,000 bytes a second the 3 MiB copy (3145728 bytes) takes about 1.6 s, long enough
    // for progress lines to appear.
    m_standin.SetConfig(kSerialText, QStringLiteral("push_bytes_per_s"), QStringLiteral("2000000"));
    const QString rom = MakePackage(QStringLiteral("update.zip"), 3 * 1024 * 1024);
    // --no-backup and --keep-data leave out the backup and the wipe that the default options do
    // first.
    const CliResult r = Cli({QStringLiteral("flash"), rom, QStringLiteral("--no-backup"),
                             QStringLiteral("--keep-data")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Not a terminal: progress comes as plain lines, never carriage returns.
    EXPECT_FALSE(r.out.contains(QLatin1Char('\r')));
    // The last progress line gives the full size in MiB with one decimal: 3145728 / 1048576 = 3.0.
    EXPECT_TRUE(r.out.contains(QStringLiteral("copied 100% 3.0 MiB / 3.0 MiB")))
        << r.out.toStdString();
    const qsizetype copying = r.out.indexOf(QStringLiteral("Copying"));
    const qsizetype onPhone = r.out.indexOf(QStringLiteral("The package is on the phone"));
    const qsizetype done = r.out.indexOf(QStringLiteral("rebooting into recovery, which does"));
    // A missing message gives -1 from indexOf, which fails this check: copying must be found, and
    // each later message must come after the one before it.
    EXPECT_TRUE(copying >= 0 && copying < onPhone && onPhone < done) << r.out.toStdString();
    EXPECT_TRUE(Rebooted());
}

TEST_F(CliTest, FailuresExitNonZeroWithTheReason) {
    // Every push fails with a protocol fault, so a flash of an existing package fails during the
    // copy.
    m_standin.SetConfig(kSerialText, QStringLiteral("push_fault"), QStringLiteral("protocol"));
    const QString rom = MakePackage(QStringLiteral("update.zip"), 100000);
    // Exit code 2 is expected only when the arguments are wrong (flash with no package, -s with no
    // serial); the restore name with a quote and parentheses is refused and the user is asked to
    // rename.
    struct Case {
        QStringList args;
        int exitCode;
        const char* said;
    } cases[] = {
        {{QStringLiteral("flash"), rom}, 1, "protocol failure (the phone is gone"},
        {{QStringLiteral("flash"), m_tmp.filePath(QStringLiteral("none.zip"))},
         1,
         "does not exist"},
        {{QStringLiteral("flash")}, 2, "usage"},
        {{QStringLiteral("restore"), QStringLiteral("x\");format(\"/data")}, 1, "rename"},
        {{QStringLiteral("restore"), QStringLiteral("no-such-backup")}, 1, "no backup named"},
        {{QStringLiteral("backup"), QStringLiteral("-s"), QStringLiteral("NOPHONE")},
         1,
         "not connected"},
        {{QStringLiteral("backups"), QStringLiteral("-s")}, 2, "needs a serial"},
    };
    for (const Case& c : cases) {
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
    }
    // Checked over all cases together: not even the failed flash may reach the reboot.
    EXPECT_FALSE(Rebooted());
}

// --wait reads recovery's log once the phone is back: exit 0 only when the install worked.
TEST_F(CliTest, FlashWaitsForTheVerdictAndRefusesPackagesRecoveryCannotInstall) {
    // broken's updater-script aborts, so recovery itself reports the failure; bare has neither an
    // update-binary nor an updater-script entry, so the tool refuses it before any copy.
    RomPackage broken;
    broken.updaterScript = "abort(\"This package is for another phone\");\n";
    RomPackage bare;
    bare.updateBinary = bare.updaterScriptEntry = false;
    const QString good = m_tmp.filePath(QStringLiteral("good.zip"));
    const QString bad = m_tmp.filePath(QStringLiteral("broken.zip"));
    const QString plain = m_tmp.filePath(QStringLiteral("plain.zip"));
    const QString text = m_tmp.filePath(QStringLiteral("text.zip"));
    // good is written with RomPackage's defaults, which the first case expects recovery to
    // install.
    ASSERT_TRUE(WriteRomPackage(good) && WriteRomPackage(bad, broken) &&
                WriteRomPackage(plain, bare));
    // A file with a .zip name that is not a zip at all.
    QFile notZip(text);
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write("not a zip");
    notZip.close();

    // --wait makes the tool wait for the phone and read recovery's log; --wait-limit bounds that
    // wait.
    const QStringList wait = {QStringLiteral("--wait"), QStringLiteral("--wait-limit"),
                              QStringLiteral("60")};
    const struct {
        QString rom;
        int exitCode;
        const char* said;
        bool pushed;
    } cases[] = {
        {good, 0, "recovery completed the flash", true},
        {bad, 1, "Installation aborted.", true},
        {plain, 1, "holds no installer", false},
        {text, 1, "not a complete zip", false},
    };
    // pushed is also whether a reboot is expected: the two packages the check refuses are neither
    // copied nor followed by a reboot.
    for (const auto& c : cases) {
        m_standin.ClearCalls();
        const CliResult r = Cli(QStringList{QStringLiteral("flash"), c.rom} + wait);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.said)))
            << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(Rebooted(), c.pushed) << c.rom.toStdString();
        // Makes the phone reachable again after the reboot, for the next case.
        m_standin.SetConfig(kSerialText, QStringLiteral("offline_until"), QStringLiteral("0"));
    }
    // The aborting script's message stays in last_log after the loop, since the last two cases
    // never reach recovery.
    EXPECT_TRUE(m_standin.ReadFile(kSerialText, QStringLiteral("/cache/recovery/last_log"))
                    .contains("This package is for another phone"));

    // A phone that stays away: the wait ends at its limit, without a verdict.
    m_standin.SetConfig(kSerialText, QStringLiteral("reboot_offline_ms"),
                        QStringLiteral("3600000"));
    // With the phone away for 3600000 ms after a reboot and a limit of 2, the wait runs out and
    // the tool exits 1 without a verdict.
    const CliResult r = Cli({QStringLiteral("flash"), good, QStringLiteral("--wait"),
                             QStringLiteral("--wait-limit"), QStringLiteral("2")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("did not come back from recovery in time")))
        << r.err.toStdString();
}

TEST_F(CliTest, AnUnrootedPhoneIsRefusedBeforeAnythingIsCopied) {
    // With rooted set to 0, both flash and backup must stop at the root check: exit 1, the reason
    // on stderr, no package in /sdcard/KestrelFlasher and no reboot.
    m_standin.SetConfig(kSerialText, QStringLiteral("rooted"), QStringLiteral("0"));
    const QString rom = MakePackage(QStringLiteral("update.zip"), 100000);
    for (const QStringList& args :
         {QStringList{QStringLiteral("flash"), rom}, QStringList{QStringLiteral("backup")}}) {
        const CliResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("the phone is not rooted")))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("nothing was copied"))) << r.out.toStdString();
    }
    EXPECT_FALSE(
        m_standin.Exists(kSerialText, QStringLiteral("/sdcard/KestrelFlasher/update.zip")));
    EXPECT_FALSE(Rebooted());
}

TEST_F(CliTest, AFileNameIsPrintedAsItIs) {
    m_standin.SetConfig(kSerialText, QStringLiteral("push_fault"), QStringLiteral("protocol"));
    // A name holding %1 and %2 checks that the failure message shows the name as written and does
    // not treat it as placeholders.
    const QString rom = MakePackage(QStringLiteral("100%1 %2.zip"), 1000);
    const CliResult r = Cli({QStringLiteral("flash"), rom});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("copying 100%1 %2.zip to the phone failed")))
        << r.err.toStdString();
}

TEST_F(CliTest, BackupThenListThenRestore) {
    // A phone with no backups lists none; after one backup the list has exactly one line, whose
    // first tab-separated field is the name that restore is then given.
    CliResult r = Cli({QStringLiteral("backups")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("no backups")));

    r = Cli({QStringLiteral("backup")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The backup rebooted the phone; this makes it reachable for the next commands.
    m_standin.SetConfig(kSerialText, QStringLiteral("offline_until"), QStringLiteral("0"));

    r = Cli({QStringLiteral("backups")});
    EXPECT_EQ(r.exitCode, 0);
    const QStringList names = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(names.size(), 1) << r.out.toStdString();

    // section keeps only the text before the first tab; the rest of the line holds other columns.
    r = Cli({QStringLiteral("restore"), names[0].section(QLatin1Char('\t'), 0, 0)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(m_standin.ReadFile(kSerialText, QStringLiteral("/cache/recovery/last_log"))
                    .contains("Restore complete!"));
}

TEST_F(CliTest, ABackupFolderThePhoneCannotReadListsNothing) {
    m_standin.WriteFile(kSerialText, QStringLiteral("/sdcard/clockworkmod/backup/old/boot.img"),
                        "img");
    // Makes the backup folder unreadable, so the phone's ls answers "opendir failed, Permission
    // denied", which must count as an error and not as an empty list, for both backups and
    // restore.
    m_standin.SetConfig(kSerialText, QStringLiteral("unreadable"),
                        QStringLiteral("/sdcard/clockworkmod"));
    for (const QStringList& args :
         {QStringList{QStringLiteral("backups")},
          QStringList{QStringLiteral("restore"), QStringLiteral("old")}}) {
        const CliResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(
            QStringLiteral("cannot list the phone's backups: opendir failed, Permission denied")))
            << r.err.toStdString();
        // The phone's raw answer appears only on stderr, inside the explanation.
        EXPECT_FALSE(r.out.contains(QStringLiteral("opendir")));
    }
    EXPECT_FALSE(Rebooted());
}

// Refused before anything reaches the phone: no copy, no reboot.
TEST_F(CliTest, PhonesAndPackagesThatCannotWorkAreRefusedBeforeAnyCopy) {
    RomPackage otherModel;
    otherModel.updaterScript = "assert(getprop(\"ro.product.device\") == \"passion\");\n";
    const QString rom = m_tmp.filePath(QStringLiteral("passion.zip"));
    ASSERT_TRUE(WriteRomPackage(rom, otherModel));
    const struct {
        const char* key;
        const char* value;
        QStringList args;
        const char* said;
    } cases[] = {
        // Default options: back up and wipe first.
        {"rooted", "0", {QStringLiteral("flash"), rom}, "not rooted"},
        {"rooted", "1", {QStringLiteral("flash"), rom}, "made for passion, this phone is falcon"},
        {"sdcard", "none", {QStringLiteral("backup")}, "no writable SD card"},
    };
    // The settings build up from case to case: the second case sets rooted back to 1 so the model
    // check is reached, and the third keeps it and takes the SD card away.
    for (const auto& c : cases) {
        m_standin.SetConfig(kSerialText, QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        m_standin.ClearCalls();
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Refused: nothing was copied")))
            << r.out.toStdString();
        // No recorded call may hold push or reboot; other calls, such as the checks, are allowed.
        for (const QStringList& call : m_standin.Calls()) {
            EXPECT_FALSE(call.contains(QStringLiteral("push")) ||
                         call.contains(QStringLiteral("reboot")))
                << call.join(' ').toStdString();
        }
    }
}

TEST_F(CliTest, BackupAndRestoreWaitForRecoverysVerdict) {
    // The phone stays offline for 2500 ms after each reboot, so --wait has to keep trying until it
    // returns.
    m_standin.SetConfig(kSerialText, QStringLiteral("reboot_offline_ms"), QStringLiteral("2500"));
    const QStringList wait = {QStringLiteral("--wait"), QStringLiteral("--wait-limit"),
                              QStringLiteral("120")};
    CliResult r = Cli(QStringList{QStringLiteral("backup")} + wait);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("recovery completed the backup")));
    // The name follows "Backup " and starts with the year's "20"; mid(named + 7) skips the seven
    // characters of "Backup ", and section takes the text up to the next space.
    const qsizetype named = r.out.indexOf(QStringLiteral("Backup 20"));
    EXPECT_GE(named, 0) << r.out.toStdString();
    const QString name = r.out.mid(named + 7).section(QLatin1Char(' '), 0, 0);

    // One file of the backup changes: recovery's checksum test refuses it.
    m_standin.WriteFile(kSerialText,
                        QStringLiteral("/sdcard/clockworkmod/backup/%1/data/extra").arg(name),
                        "not in the sums");
    r = Cli(QStringList{QStringLiteral("restore"), name} + wait);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("E:MD5 mismatch!"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("completed"))) << r.out.toStdString();
}

TEST_F(CliTest, SeveralPhonesAreRefusedUntilOneIsNamed) {
    // With a second phone attached, each phone command without -s is refused with exit 1; naming
    // the serial with -s lets backups succeed.
    m_standin.AddPhone(QStringLiteral("OTHER01"));
    for (const char* command : {"backup", "backups", "restore"}) {
        QStringList args{QString::fromUtf8(command)};
        if (args[0] == QLatin1String("restore")) {
            // restore gets a name, so its arguments are complete and only the choice of phone is
            // at issue.
            args << QStringLiteral("x");
        }
        const CliResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_TRUE(r.err.contains(QStringLiteral("name one with -s SERIAL")))
            << r.err.toStdString();
    }
    EXPECT_FALSE(Rebooted());
    const CliResult r = Cli({QStringLiteral("backups"), QStringLiteral("-s"), kSerialText});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST_F(CliTest, QuietPrintsOnlyTheVerdict) {
    m_standin.SetConfig(kSerialText, QStringLiteral("push_bytes_per_s"), QStringLiteral("2000000"));
    const QString rom = MakePackage(QStringLiteral("update.zip"), 1024 * 1024);
    // --quiet comes before the command; stdout must then be exactly the final line, with no stage
    // or progress lines.
    const CliResult r = Cli({QStringLiteral("--quiet"), QStringLiteral("flash"), rom,
                             QStringLiteral("--no-backup"), QStringLiteral("--keep-data")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              "The phone is rebooting into recovery, which does the rest on its own; keep it "
              "connected until it has restarted (--wait reports whether it worked).\n");
    EXPECT_TRUE(Rebooted());
}

}  // namespace
}  // namespace kftest
