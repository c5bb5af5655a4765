#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "recovery/recoveryverdict.h"
#include "recovery/romcheck.h"
#include "support/rompackage.h"

namespace {

using kf::RomPackageProblem;

TEST(RomCheck, OnlyAZipWithAnInstallerPasses) {
    QTemporaryDir tmp;
    auto package = [&](const char* name, const kftest::RomPackage& p) {
        const QString path = tmp.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(kftest::WriteRomPackage(path, p));
        return path;
    };
    kftest::RomPackage binaryOnly;
    binaryOnly.updaterScriptEntry = false;
    kftest::RomPackage scriptOnly;
    scriptOnly.updateBinary = false;
    kftest::RomPackage none;
    none.updateBinary = none.updaterScriptEntry = false;
    kftest::RomPackage elsewhere;
    elsewhere.installerFolder = "META-INF/";

    const QString good = package("good.zip", {});
    // A download cut short: the archive's directory at the end is missing.
    const QString truncated = tmp.filePath(QStringLiteral("truncated.zip"));
    QFile::copy(package("big.zip", kftest::RomPackage{.exactSize = 200000}), truncated);
    QFile cut(truncated);
    ASSERT_TRUE(cut.resize(150000));
    const QString text = tmp.filePath(QStringLiteral("notes.zip"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("PK but not a zip at all\n");
    notes.close();

    const struct {
        QString path;
        RomPackageProblem expected;
    } cases[] = {
        {good, RomPackageProblem::None},
        {package("binary.zip", binaryOnly), RomPackageProblem::None},
        {package("script.zip", scriptOnly), RomPackageProblem::None},
        {package("none.zip", none), RomPackageProblem::NoInstaller},
        {package("elsewhere.zip", elsewhere), RomPackageProblem::NoInstaller},
        {truncated, RomPackageProblem::NotZip},
        {text, RomPackageProblem::NotZip},
        {tmp.filePath(QStringLiteral("absent.zip")), RomPackageProblem::Missing},
        {tmp.path(), RomPackageProblem::Missing},
        {QString(), RomPackageProblem::Missing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kf::CheckRomPackage(c.path), c.expected) << c.path.toStdString();
        // Every refusal has words in both languages.
        EXPECT_EQ(kf::RomPackageProblemText(c.expected, true).isEmpty(),
                  c.expected == RomPackageProblem::None);
        EXPECT_EQ(kf::RomPackageProblemText(c.expected, false).isEmpty(),
                  c.expected == RomPackageProblem::None);
    }
}

TEST(RecoveryVerdict, JudgedFromTheLastMentionInTheNewPartOfTheLog) {
    using kf::RecoveryTask;
    using kf::RecoveryVerdict;
    const QString ours = QStringLiteral("/sdcard/KestrelFlasher/rom (2).zip");
    const QString backup = QStringLiteral("/sdcard/clockworkmod/backup/2011-07-05_12-13-41");
    const QString head = QStringLiteral(
        "Starting recovery on Tue Jul  5 12:13:41 2011\nClockworkMod Recovery v5.0.2.0\n"
        "E:Can't mount /cache/recovery/log\n");
    const QString install = "-- Installing: " + ours +
                            "\nFinding update package...\nOpening update package...\n"
                            "Installing update...\n";
    const QString installed = head + install + "Install from sdcard complete.\n";
    const QString aborted = install +
                            "assert failed: getprop(\"ro.product.device\") == \"bravo\"\n"
                            "E:Error in " +
                            ours + "\n(Status 7)\nInstallation aborted.\n";
    const QStringList abortReasons = {"assert failed: getprop(\"ro.product.device\") == \"bravo\"",
                                      "E:Error in " + ours, "Installation aborted."};
    const QString backedUp = head + "Backing up to " + backup + "...\nBackup complete!\n";
    const QString restoring = head + "Restoring " + backup + "...\nChecking MD5 sums...\n";
    struct Case {
        const char* what;
        RecoveryTask task;
        QString log;
        QString before;
        QString subject;
        RecoveryVerdict::Outcome outcome;
        QStringList errors;
    };
    const Case cases[] = {
        {"installed", RecoveryTask::Flash, installed, {}, ours, RecoveryVerdict::Succeeded, {}},
        {"installed, CR LF and noise after",
         RecoveryTask::Flash,
         QString(installed + "E:Can't open /cache/x\n").replace("\n", "\r\n"),
         {},
         ours,
         RecoveryVerdict::Succeeded,
         {}},
        {"refused by the model assert",
         RecoveryTask::Flash,
         head + aborted,
         {},
         ours,
         RecoveryVerdict::Failed,
         abortReasons},
        {"an earlier run of the same package worked, this one aborted",
         RecoveryTask::Flash,
         installed + aborted,
         {},
         ours,
         RecoveryVerdict::Failed,
         abortReasons},
        {"log ends mid-install",
         RecoveryTask::Flash,
         head + install,
         {},
         ours,
         RecoveryVerdict::Failed,
         {"E:Can't mount /cache/recovery/log"}},
        {"stopped before the install",
         RecoveryTask::Flash,
         head + "E:Error while backing up system image!\n",
         {},
         ours,
         RecoveryVerdict::Failed,
         {"E:Can't mount /cache/recovery/log", "E:Error while backing up system image!"}},
        {"the old log again: recovery has not run",
         RecoveryTask::Flash,
         installed,
         installed,
         ours,
         RecoveryVerdict::NotRun,
         {}},
        {"the old log grew: only the new part counts", RecoveryTask::Flash, installed + aborted,
         installed, ours, RecoveryVerdict::Failed, abortReasons},
        {"no log at all",
         RecoveryTask::Flash,
         QString(),
         QString(),
         ours,
         RecoveryVerdict::NotRun,
         {}},
        {"backup complete",
         RecoveryTask::Backup,
         backedUp,
         {},
         backup,
         RecoveryVerdict::Succeeded,
         {}},
        {"backup without a card",
         RecoveryTask::Backup,
         head + "E:Can't mount /sdcard\nE:Can't back up to " + backup + "\n",
         {},
         backup,
         RecoveryVerdict::Failed,
         {"E:Can't mount /cache/recovery/log", "E:Can't mount /sdcard",
          "E:Can't back up to " + backup}},
        {"restore complete",
         RecoveryTask::Restore,
         restoring + "Restore complete!\n",
         {},
         backup,
         RecoveryVerdict::Succeeded,
         {}},
        {"damaged backup",
         RecoveryTask::Restore,
         restoring + "E:MD5 mismatch!\n",
         {},
         backup,
         RecoveryVerdict::Failed,
         {"E:MD5 mismatch!"}},
        {"another backup's restore completed",
         RecoveryTask::Restore,
         head + "Restoring /sdcard/clockworkmod/backup/old...\nRestore complete!\n",
         {},
         backup,
         RecoveryVerdict::Failed,
         {"E:Can't mount /cache/recovery/log"}},
    };
    for (const Case& c : cases) {
        const RecoveryVerdict verdict =
            kf::ParseRecoveryVerdict(c.task, c.log, c.before, c.subject);
        EXPECT_EQ(verdict.outcome, c.outcome) << c.what;
        EXPECT_EQ(verdict.errors, c.errors) << c.what;
        EXPECT_FALSE(kf::RecoveryVerdictText(c.task, verdict, true).isEmpty()) << c.what;
    }
}

}  // namespace
