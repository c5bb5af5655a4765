/*
 * Runs the flash, backup and restore jobs against m_standin, whose files, config and recorded
 * calls the tests set and read. Helpers build each job with the phone's info, write ROM packages
 * into a temporary folder, and lay out backups under /sdcard/clockworkmod/backup. RunToEnd starts
 * a job, waits for its end message and its thread, and tells whether it ended without a failure
 * reason. Config keys add faults and delays, and SetAdbLimitScale shrinks adb limits until it is
 * set back to kRelaxedLimitScale. CRecoverySession wraps a job to stop it or to await the
 * recovery's verdict.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <functional>
#include <memory>

#include "devicelink/util.h"
#include "jobfixture.h"
#include "recovery/flashsession.h"
#include "recovery/script/backupthread.h"
#include "recovery/script/brushingromthread.h"
#include "recovery/script/restorethread.h"
#include "support/qtapp.h"
#include "support/rompackage.h"

namespace kftest {
namespace {

const QString kSerialText = QString::fromLatin1(JobTest::kSerial);
// The script's path on the phone; every failure past the copy must leave it absent.
const QString kScript = QStringLiteral("/cache/recovery/extendedcommand");
// Named in the same form as BackupNameForTime's stamps.
const QString kBackup = QStringLiteral("2011-06-01_14-03-09");

using kf::PreCopyProblem;
using kf::RecoveryVerdict;

class SessionTest : public JobTest {
protected:
    SessionTest() {
        // Long enough that the wait sees the phone leave even on a busy machine.
        m_standin.SetConfig(kSerialText, QStringLiteral("reboot_offline_ms"),
                            QStringLiteral("2500"));
    }

    // backupFirst is the first option; the second is always false here.
    std::unique_ptr<kf::CRecoveryJob> Flash(const QString& rom, bool backupFirst = false) {
        auto job = std::make_unique<kf::CBrushingRomThread>();
        job->SetPhoneInfo(Phone(rom));
        job->SetOptions(backupFirst, false);
        return job;
    }
    std::unique_ptr<kf::CRecoveryJob> Backup() {
        auto job = std::make_unique<kf::CBackupThread>();
        job->SetPhoneInfo(Phone());
        return job;
    }
    std::unique_ptr<kf::CRecoveryJob> Restore(const QString& name) {
        auto job = std::make_unique<kf::CRestoreThread>();
        job->SetPhoneInfo(Phone());
        job->SetBackupName(name);
        return job;
    }
    // Writes the default RomPackage unless a script is given, in which case that script replaces
    // its updater script. A failed write fails the calling test.
    QString Package(const QString& name, const QByteArray& updaterScript = {}) {
        RomPackage package;
        if (!updaterScript.isEmpty()) {
            package.updaterScript = updaterScript;
        }
        const QString path = m_tmp.filePath(name);
        EXPECT_TRUE(WriteRomPackage(path, package));
        return path;
    }
    // Two files make up the backup, and SealBackup adds its checksums. The unsealed case is
    // refused for lacking nandroid.md5.
    void MakeBackup(const QString& name, bool sealed = true) {
        const QString folder = QStringLiteral("/sdcard/clockworkmod/backup/") + name;
        m_standin.WriteFile(kSerialText, folder + QStringLiteral("/data/app.db"), "saved data");
        m_standin.WriteFile(kSerialText, folder + QStringLiteral("/system/build.prop"), "system");
        if (sealed) {
            m_standin.SealBackup(kSerialText, name);
        }
    }
    // QStringList::contains matches whole arguments, so push must be an argument by itself, not
    // part of a path.
    bool Called(const QString& command) const {
        for (const QStringList& call : m_standin.Calls()) {
            if (call.contains(command)) {
                return true;
            }
        }
        return false;
    }
    // Runs the job to its end: true when it handed the phone to recovery.
    bool RunToEnd(kf::CRecoveryJob& job) {
        MessageRecorder recorder;
        job.SetNotifyWindow(&recorder);
        QString error;
        // Start must succeed even for jobs that are refused; the refusal arrives as the failure
        // reason after the end.
        EXPECT_TRUE(job.Start(&error)) << error.toStdString();
        EXPECT_TRUE(recorder.WaitForEnd());
        // Wait joins the job's thread before FailureReason is read.
        job.Wait();
        return job.FailureReason().isEmpty();
    }
};

// Each refusal must be reported with its PreCopyProblem and with English and Chinese reasons,
// before the job pushes a file or reboots.
TEST_F(SessionTest, EachRefusalComesBeforeAnyCopyOrReboot) {
    const QByteArray otherModel =
        "assert(getprop(\"ro.product.device\") == \"passion\" || "
        "getprop(\"ro.build.product\") == \"passion\");\n";
    // config returns a setter that runs later as arrange, after the phone has been added afresh
    // for the case.
    auto config = [this](const char* key, const char* value) {
        return [=, this] {
            m_standin.SetConfig(kSerialText, QString::fromUtf8(key), QString::fromUtf8(value));
        };
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<std::unique_ptr<kf::CRecoveryJob>()> job;
        PreCopyProblem problem;
        const char* said;
    };
    const Case cases[] = {
        {"another model's package", [] {},
         [&] { return Flash(Package(QStringLiteral("other.zip"), otherModel), true); },
         PreCopyProblem::WrongModel, "made for passion, this phone is falcon"},
        {"unrooted phone", config("rooted", "0"),
         [&] { return Flash(Package(QStringLiteral("a.zip"))); }, PreCopyProblem::NotRooted,
         "not rooted"},
        {"backup without a card", config("sdcard", "none"), [&] { return Backup(); },
         PreCopyProblem::NoSdCard, "no writable SD card"},
        {"card too full for the package", config("df_sdcard", "7757824,7757000,824"),
         [&] { return Flash(Package(QStringLiteral("a.zip"))); }, PreCopyProblem::NoRoomForPackage,
         "too full"},
        {"card too full for a backup", config("df_sdcard", "7757824,7657824,100000"),
         [&] { return Backup(); }, PreCopyProblem::NoRoomForBackup, "too full for a backup"},
        {"flash that backs up first, card too full", config("df_sdcard", "7757824,7657824,100000"),
         [&] { return Flash(Package(QStringLiteral("a.zip")), true); },
         PreCopyProblem::NoRoomForBackup, "too full for a backup"},
        {"restore of a missing backup", [] {}, [&] { return Restore(QStringLiteral("gone")); },
         PreCopyProblem::NoSuchBackup, "no backup named \"gone\""},
        {"restore of a backup without checksums", [&] { MakeBackup(kBackup, false); },
         [&] { return Restore(kBackup); }, PreCopyProblem::BackupWithoutChecksums, "nandroid.md5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing and adding the phone gives each case a fresh one before arrange runs.
        m_standin.RemovePhone(kSerialText);
        m_standin.AddPhone(kSerialText);
        c.arrange();
        // The calls made while arranging are cleared, so only the job's own calls are checked.
        m_standin.ClearCalls();
        std::unique_ptr<kf::CRecoveryJob> job = c.job();
        EXPECT_FALSE(RunToEnd(*job));
        EXPECT_EQ(job->Refusal().problem, c.problem);
        EXPECT_TRUE(job->FailureReason().contains(QString::fromUtf8(c.said)))
            << job->FailureReason().toStdString();
        // FailureReason(true) is the Chinese text, and it must differ from the English.
        EXPECT_NE(job->FailureReason(true), job->FailureReason()) << "a Chinese reason";
        EXPECT_FALSE(Called(QStringLiteral("push")));
        EXPECT_FALSE(Called(QStringLiteral("reboot")));
    }
}

// Once the script and package are on the phone, a failing reboot or a script check that answers
// too late must take both back and leave nothing installed.
TEST_F(SessionTest, TheScriptIsTakenBackAfterEveryFailurePastItsCopy) {
    const QString rom = Package(QStringLiteral("rom (2).zip"));
    // The package's path on the phone, which must be gone after each failure.
    const QString onPhone = QStringLiteral("/sdcard/KestrelFlasher/rom (2).zip");
    struct Case {
        const char* what;
        const char* key;
        const char* value;
        double limitScale;
        const char* said;
    };
    // reboot_fault makes the reboot fail while the limits stay relaxed.
    const Case cases[] = {
        {"reboot error", "reboot_fault", "1", StandIn::kRelaxedLimitScale,
         "did not reboot into recovery"},
        // The check's ls -l answers after its limit, and again when asked once more.
        {"slow script check", "script_check_delay_ms", "2000", 0.1, "extendedcommand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_standin.SetConfig(kSerialText, QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        kf::SetAdbLimitScale(c.limitScale);
        // Each case flashes rom (2).zip, a name with a blank and parentheses.
        std::unique_ptr<kf::CRecoveryJob> job = Flash(rom);
        EXPECT_FALSE(RunToEnd(*job));
        // The scale is set back straight after the run, so later cases and tests do not keep the
        // short limits.
        kf::SetAdbLimitScale(StandIn::kRelaxedLimitScale);
        EXPECT_TRUE(job->FailureReason().contains(QString::fromUtf8(c.said)))
            << job->FailureReason().toStdString();
        EXPECT_FALSE(m_standin.Exists(kSerialText, kScript));
        EXPECT_FALSE(m_standin.Exists(kSerialText, onPhone));
        EXPECT_TRUE(Installed(m_standin).isEmpty());
        // An empty value clears the key, so the next case runs without this fault.
        m_standin.SetConfig(kSerialText, QString::fromUtf8(c.key), QString());
    }
}

// A 2011 phone that takes more than a second to list the script is slow, not wrong.
TEST_F(SessionTest, ALateAnswerToTheScriptCheckIsNotAWrongOne) {
    // A 1200 ms delay at full scale, and the job must still hand the phone to recovery.
    m_standin.SetConfig(kSerialText, QStringLiteral("script_check_delay_ms"),
                        QStringLiteral("1200"));
    kf::SetAdbLimitScale(1.0);
    std::unique_ptr<kf::CRecoveryJob> job = Flash(Package(QStringLiteral("rom.zip")));
    EXPECT_TRUE(RunToEnd(*job)) << job->FailureReason().toStdString();
    kf::SetAdbLimitScale(StandIn::kRelaxedLimitScale);
}

// At 200000 bytes a second, the 20 MiB package needs about 105 s to copy, which leaves time to
// stop it partway.
TEST_F(SessionTest, AStoppedCopyEndsItsAdbAndLeavesNothingOnThePhone) {
    m_standin.SetConfig(kSerialText, QStringLiteral("push_bytes_per_s"), QStringLiteral("200000"));
    const QString rom = MakePackage(QStringLiteral("big.zip"), 20 * 1024 * 1024);
    kf::CRecoverySession session(Flash(rom));
    MessageRecorder recorder;
    session.Job().SetNotifyWindow(&recorder);
    // The session owns the job; Start is called on the job directly, while Stop goes through the
    // session.
    ASSERT_TRUE(session.Job().Start());
    // Stop once bytes are arriving on the phone.
    ASSERT_TRUE(WaitUntil(
        [&] { return recorder.Progress().size() > 1 && recorder.Progress().back() > 0; }));
    // Stopping mid-push must end the adb process and remove the partial package, without ever
    // writing the script or rebooting.
    session.Stop();
    ASSERT_TRUE(recorder.WaitForEnd());
    session.Job().Wait();
    EXPECT_EQ(session.Job().FailureReason(), QStringLiteral("stopped"));
    // An empty RunningPids means no adb process started by the job outlives it.
    EXPECT_TRUE(m_standin.RunningPids().isEmpty());
    EXPECT_FALSE(m_standin.Exists(kSerialText, QStringLiteral("/sdcard/KestrelFlasher/big.zip")));
    EXPECT_FALSE(m_standin.Exists(kSerialText, kScript));
    EXPECT_FALSE(Called(QStringLiteral("reboot")));
}

// A push that makes no progress (a wedged link) is ended by the stall limit, with the reason,
// and nothing stays on the phone.
TEST_F(SessionTest, AStalledCopyIsEndedByTheStallLimit) {
    // Every push hangs, so no bytes arrive and only the stall limit can end it.
    m_standin.Hang({QStringLiteral("push")});
    kf::SetAdbLimitScale(0.1);  // the 60 s limit becomes 6 s
    const QString rom = MakePackage(QStringLiteral("stalled.zip"), 1024 * 1024);
    kf::CRecoverySession session(Flash(rom));
    MessageRecorder recorder;
    session.Job().SetNotifyWindow(&recorder);
    ASSERT_TRUE(session.Job().Start());
    ASSERT_TRUE(recorder.WaitForEnd());
    session.Job().Wait();
    kf::SetAdbLimitScale(StandIn::kRelaxedLimitScale);
    // The reason reports the scaled limit, 6 s, not the unscaled 60 s.
    EXPECT_TRUE(session.Job().FailureReason().contains(QStringLiteral("made no progress for 6 s")))
        << session.Job().FailureReason().toStdString();
    EXPECT_TRUE(session.Job().FailureReason(true).contains(QStringLiteral("没有进展")));
    EXPECT_TRUE(m_standin.RunningPids().isEmpty());
    EXPECT_FALSE(
        m_standin.Exists(kSerialText, QStringLiteral("/sdcard/KestrelFlasher/stalled.zip")));
    EXPECT_FALSE(Called(QStringLiteral("reboot")));
}

// Each case runs the job up to the reboot and then awaits the verdict. Cases with an empty reason
// check only the outcome, since every text contains an empty string.
TEST_F(SessionTest, AVerdictForEachOutcomeOfEachJob) {
    const QString good = Package(QStringLiteral("rom (2).zip"));
    const QString aborts =
        Package(QStringLiteral("aborts.zip"), "abort(\"E:This package is broken\");\n");
    MakeBackup(kBackup);
    // The backup is sealed first and app.db is overwritten afterwards, so the restore finds its
    // checksum wrong.
    MakeBackup(QStringLiteral("damaged"));
    m_standin.WriteFile(kSerialText,
                        QStringLiteral("/sdcard/clockworkmod/backup/damaged/data/app.db"), "bad");
    // An old log that says the same package was installed.
    const QByteArray oldLog =
        "-- Installing: /sdcard/KestrelFlasher/rom (2).zip\nInstall from sdcard complete.\n";
    auto config = [this](const char* key, const char* value) {
        return [=, this] {
            m_standin.SetConfig(kSerialText, QString::fromUtf8(key), QString::fromUtf8(value));
        };
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<std::unique_ptr<kf::CRecoveryJob>()> job;
        RecoveryVerdict::Outcome outcome;
        const char* reason;
    };
    const Case cases[] = {
        {"flash of rom (2).zip", [] {}, [&] { return Flash(good); }, RecoveryVerdict::Succeeded,
         ""},
        {"flash the package's script aborts", [] {}, [&] { return Flash(aborts); },
         RecoveryVerdict::Failed, "Installation aborted."},
        {"recovery did not run; the old log names the same package",
         [&] {
             // While recovery skips the run, the old log must not be read as this run's success.
             m_standin.WriteFile(kSerialText, QStringLiteral("/cache/recovery/last_log"), oldLog);
             m_standin.SetConfig(kSerialText, QStringLiteral("recovery_skips"),
                                 QStringLiteral("1"));
         },
         [&] { return Flash(good); }, RecoveryVerdict::NotRun, ""},
        {"a log cut short is unknown, never failed", config("cat_fault", "cut"),
         [&] { return Flash(aborts); }, RecoveryVerdict::Unreadable, ""},
        {"backup", [] {}, [&] { return Backup(); }, RecoveryVerdict::Succeeded, ""},
        {"restore", [] {}, [&] { return Restore(kBackup); }, RecoveryVerdict::Succeeded, ""},
        {"restore of a damaged backup", [] {}, [&] { return Restore(QStringLiteral("damaged")); },
         RecoveryVerdict::Failed, "E:MD5 mismatch!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        kf::CRecoverySession session(c.job());
        // Every case must hand the phone to recovery; the outcome comes only from the verdict that
        // follows.
        ASSERT_TRUE(RunToEnd(session.Job())) << session.Job().FailureReason().toStdString();
        const RecoveryVerdict verdict = session.AwaitVerdict(120);
        EXPECT_EQ(verdict.outcome, c.outcome) << verdict.errors.join('|').toStdString();
        EXPECT_TRUE(verdict.errors.join('\n').contains(QString::fromUtf8(c.reason)));
        // Only backup verdicts are checked for a byte count above zero.
        if (session.Job().Task() == kf::RecoveryTask::Backup) {
            EXPECT_GT(verdict.backupBytes, 0);
        }
        for (const char* key : {"recovery_skips", "cat_fault"}) {
            m_standin.SetConfig(kSerialText, QString::fromUtf8(key), QString());
        }
        // The script is written empty on the phone and its host file removed, so the next case
        // starts without one.
        m_standin.WriteFile(kSerialText, kScript, {});
        QFile::remove(m_standin.HostPath(kSerialText, kScript));
    }
    // The good package appears once: the skipped run in the third case installs nothing, and the
    // aborting package never installs.
    EXPECT_EQ(Installed(m_standin), "/sdcard/KestrelFlasher/rom (2).zip\n");
}

}  // namespace
}  // namespace kftest
