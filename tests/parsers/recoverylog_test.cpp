/*
 * Checks kf::ParseRecoveryVerdict, which takes a recovery log, the task (flash, backup or
 * restore), the log as read before the task, and a subject path, and returns an outcome with the
 * error lines behind it. The first test builds every log from a few shared fragments and compares
 * both the outcome and the exact, ordered error list. A failing check is tagged with the case's
 * description. The second test feeds endings of real recovery logs that stopped before naming the
 * package, and expects Failed with the reason lines kept and trimmed.
 */
#include <gtest/gtest.h>

#include "parsers/recoverylog.h"

namespace {

TEST(RecoveryLog, JudgedFromTheLastMentionInTheNewPartOfTheLog) {
    using kf::RecoveryLogVerdict;
    using kf::RecoveryTask;
    // The space and parentheses in this path mean the cases can pass only if the subject is found
    // as literal text.
    const QString ours = QStringLiteral("/sdcard/KestrelFlasher/rom (2).zip");
    const QString backup = QStringLiteral("/sdcard/clockworkmod/backup/2011-07-05_12-13-41");
    // head ends with an E: line, yet the Succeeded cases expect no errors and the abort cases list
    // only the lines of the run that failed.
    const QString head = QStringLiteral(
        "Starting recovery on Tue Jul  5 12:13:41 2011\nClockworkMod Recovery v5.0.2.0\n"
        "E:Can't mount /cache/recovery/log\n");
    const QString install = "-- Installing: " + ours +
                            "\nFinding update package...\nOpening update package...\n"
                            "Installing update...\n";
    const QString installed = head + install + "Install from sdcard complete.\n";
    // aborted has no head of its own, so installed + aborted reads as two runs of the same package
    // in one log, the later one failing.
    const QString aborted = install +
                            "assert failed: getprop(\"ro.product.device\") == \"bravo\"\n"
                            "E:Error in " +
                            ours + "\n(Status 7)\nInstallation aborted.\n";
    // The expected reasons skip the progress lines and the "(Status 7)" line, and keep the assert
    // line, the E: line and the abort line, in that order.
    const QStringList abortReasons = {"assert failed: getprop(\"ro.product.device\") == \"bravo\"",
                                      "E:Error in " + ours, "Installation aborted."};
    const QString backedUp = head + "Backing up to " + backup + "...\nBackup complete!\n";
    const QString restoring = head + "Restoring " + backup + "...\nChecking MD5 sums...\n";
    // before is the log as read before the task ran, empty when there was none; subject is the
    // package or backup path the verdict must be about.
    struct Case {
        const char* what;
        RecoveryTask task;
        QString log;
        QString before;
        QString subject;
        RecoveryLogVerdict::Outcome outcome;
        QStringList errors;
    };
    // Rules these cases fix: text already in before is ignored, so an unchanged log is NotRun and
    // a grown log is judged by its new tail; the last run naming the subject decides, so a
    // completed install followed by an aborted one is Failed; a run with no success line for the
    // subject is Failed, even when another backup's restore completed; CR LF endings and a stray
    // E: line after the success line leave the verdict Succeeded.
    const Case cases[] = {
        {"installed", RecoveryTask::Flash, installed, {}, ours, RecoveryLogVerdict::Succeeded, {}},
        {"installed, CR LF and noise after",
         RecoveryTask::Flash,
         QString(installed + "E:Can't open /cache/x\n").replace("\n", "\r\n"),
         {},
         ours,
         RecoveryLogVerdict::Succeeded,
         {}},
        {"refused by the model assert",
         RecoveryTask::Flash,
         head + aborted,
         {},
         ours,
         RecoveryLogVerdict::Failed,
         abortReasons},
        {"an earlier run of the same package worked, this one aborted",
         RecoveryTask::Flash,
         installed + aborted,
         {},
         ours,
         RecoveryLogVerdict::Failed,
         abortReasons},
        {"log ends mid-install",
         RecoveryTask::Flash,
         head + install,
         {},
         ours,
         RecoveryLogVerdict::Failed,
         {"E:Can't mount /cache/recovery/log"}},
        {"stopped before the install",
         RecoveryTask::Flash,
         head + "E:Error while backing up system image!\n",
         {},
         ours,
         RecoveryLogVerdict::Failed,
         {"E:Can't mount /cache/recovery/log", "E:Error while backing up system image!"}},
        {"the old log again: recovery has not run",
         RecoveryTask::Flash,
         installed,
         installed,
         ours,
         RecoveryLogVerdict::NotRun,
         {}},
        {"the old log grew: only the new part counts", RecoveryTask::Flash, installed + aborted,
         installed, ours, RecoveryLogVerdict::Failed, abortReasons},
        {"no log at all",
         RecoveryTask::Flash,
         QString(),
         QString(),
         ours,
         RecoveryLogVerdict::NotRun,
         {}},
        {"backup complete",
         RecoveryTask::Backup,
         backedUp,
         {},
         backup,
         RecoveryLogVerdict::Succeeded,
         {}},
        {"backup without a card",
         RecoveryTask::Backup,
         head + "E:Can't mount /sdcard\nE:Can't back up to " + backup + "\n",
         {},
         backup,
         RecoveryLogVerdict::Failed,
         {"E:Can't mount /cache/recovery/log", "E:Can't mount /sdcard",
          "E:Can't back up to " + backup}},
        {"restore complete",
         RecoveryTask::Restore,
         restoring + "Restore complete!\n",
         {},
         backup,
         RecoveryLogVerdict::Succeeded,
         {}},
        {"damaged backup",
         RecoveryTask::Restore,
         restoring + "E:MD5 mismatch!\n",
         {},
         backup,
         RecoveryLogVerdict::Failed,
         {"E:MD5 mismatch!"}},
        {"another backup's restore completed",
         RecoveryTask::Restore,
         head + "Restoring /sdcard/clockworkmod/backup/old...\nRestore complete!\n",
         {},
         backup,
         RecoveryLogVerdict::Failed,
         {"E:Can't mount /cache/recovery/log"}},
    };
    // Every case runs through the same call, so one table covers flash, backup and restore.
    for (const Case& c : cases) {
        const RecoveryLogVerdict verdict =
            kf::ParseRecoveryVerdict(c.task, c.log, c.before, c.subject);
        EXPECT_EQ(verdict.outcome, c.outcome) << c.what;
        // The error list is compared whole and in order, not just for containment.
        EXPECT_EQ(verdict.errors, c.errors) << c.what;
    }
}

// Real recoveries' endings where the install broke off before it named the package
// (sideload.md of the real outputs, §5): the lines that say why are kept, trimmed.
TEST(RecoveryLog, RealRecoveriesThatStoppedBeforeThePackage) {
    // Neither log below names this path, so these cases are judged without any mention of the
    // subject.
    const QString ours = QStringLiteral("/sdcard/KestrelFlasher/rom.zip");
    struct Case {
        const char* source;
        QString log;
        QStringList errors;
    };
    // Both logs are Failed. The reasons keep the E: lines and the abort line, with or without its
    // final period, drop the progress lines, and lose the leading spaces of the indented report.
    const Case cases[] = {
        // ClockworkMod 5.8.0.9, github.com/vetruvet/ota-update-centre/issues/3
        {"cwm 5.8.0.9",
         "CWM V5.8.0.9\nFinding update package\nOpening update package\nVerifying update package\n"
         "E:signature verification failed\nInstallation aborted\n",
         {"E:signature verification failed", "Installation aborted"}},
        // a stock recovery, reporter's indentation kept,
        // github.com/julian-klode/bacon-superuser/issues/1
        {"stock, indented",
         "   E:footer is wrong\n   E:signature verification failed\n   Installation aborted.\n",
         {"E:footer is wrong", "E:signature verification failed", "Installation aborted."}},
    };
    for (const Case& c : cases) {
        const kf::RecoveryLogVerdict verdict =
            kf::ParseRecoveryVerdict(kf::RecoveryTask::Flash, c.log, {}, ours);
        EXPECT_EQ(verdict.outcome, kf::RecoveryLogVerdict::Failed) << c.source;
        EXPECT_EQ(verdict.errors, c.errors) << c.source;
    }
}

}  // namespace
