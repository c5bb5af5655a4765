#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

#include "jobfixture.h"
#include "platform/appmessage.h"
#include "recovery/getmobilefilesize.h"
#include "recovery/notifytarget.h"
#include "recovery/script/backupthread.h"
#include "recovery/script/brushingromthread.h"
#include "recovery/script/restorethread.h"

namespace kftest {
namespace {

const QString kSerialText = QString::fromLatin1(JobTest::kSerial);
const QString kBackupFolder = QStringLiteral("/sdcard/clockworkmod/backup");

QStringList Backups(const StandIn& standin) {
    return QDir(standin.HostPath(kSerialText, kBackupFolder))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

template <typename Job>
void RunJob(Job& job, MessageRecorder& recorder) {
    job.SetNotifyWindow(&recorder);
    QString error;
    // A failed ASSERT only returns from RunJob, so the calling test goes on to its own checks.
    ASSERT_TRUE(job.Start(&error)) << error.toStdString();
    ASSERT_TRUE(recorder.WaitForEnd());
    // Waits for the job itself after its end message, so it has finished before FailureReason is
    // read or the job is destroyed.
    job.Wait();
    if (!job.FailureReason().isEmpty()) {
        recorder.failures << job.FailureReason();
    }
}

class FlashTest : public JobTest {};

TEST_F(FlashTest, A50MbPackageReachesThePhoneWholeAndRecoveryFlashesIt) {
    // 50 MiB is 52428800 bytes, which the last progress report must equal; only the file name,
    // spaces kept, is used on the phone, not the local folder with its Chinese characters.
    constexpr qint64 kSize = 50LL * 1024 * 1024;
    const QString rom = MakePackage(QStringLiteral("我的 ROMs/update v2.zip"), kSize);
    m_standin.WriteFile(kSerialText, QStringLiteral("/data/app.db"), "user data");

    kf::CBrushingRomThread job;
    job.SetPhoneInfo(Phone(rom));
    // Both options on: the checks below expect a backup and a wiped /data.
    job.SetOptions(true, true);
    RunJob(job, m_recorder);

    // Sequence(true) folds all byte progress into one P, so this holds however many reports the
    // copy sent.
    EXPECT_EQ(m_recorder.Sequence(true), QStringLiteral("S2 P S3 S4 S0 END"));
    EXPECT_EQ(m_recorder.Progress().back(), kSize);
    EXPECT_TRUE(m_recorder.failures.isEmpty());

    QFile local(rom);
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        m_standin.ReadFile(kSerialText, QStringLiteral("/sdcard/KestrelFlasher/update v2.zip")) ==
        local.readAll());
    // Recovery ran the script: backed up first, wiped, installed; the script is used up.
    const QStringList backups = Backups(m_standin);
    ASSERT_EQ(backups.size(), 1);
    // Backup folders are named by time: date with dashes, an underscore, then hour, minute and
    // second with dashes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d$)"))
                    .match(backups[0])
                    .hasMatch());
    EXPECT_EQ(m_standin.ReadFile(kSerialText, kBackupFolder + QLatin1Char('/') + backups[0] +
                                                  QStringLiteral("/data/app.db")),
              "user data");
    EXPECT_FALSE(m_standin.Exists(kSerialText, QStringLiteral("/data/app.db")));
    EXPECT_EQ(Installed(m_standin), "/sdcard/KestrelFlasher/update v2.zip\n");
    EXPECT_FALSE(m_standin.Exists(kSerialText, QStringLiteral("/cache/recovery/extendedcommand")));
    EXPECT_TRUE(m_standin.ReadFile(kSerialText, QStringLiteral("/cache/recovery/last_log"))
                    .contains("Welcome to use KestrelFlasher."));
    EXPECT_EQ(Leftovers(), QStringList());
}

// Whatever form the phone's ls -l takes, the copy is checked by its size and the flash goes on.
TEST_F(FlashTest, EveryListingFormConfirmsTheCopy) {
    for (const char* form : {"toolbox", "busybox", "busybox-numeric"}) {
        SCOPED_TRACE(form);
        StandIn standin;
        standin.AddPhone(kSerialText);
        standin.SetConfig(kSerialText, QStringLiteral("ls_form"), QString::fromUtf8(form));
        MessageRecorder recorder;
        kf::CBrushingRomThread job;
        job.SetPhoneInfo(Phone(MakePackage(QStringLiteral("rom.zip"), 300004)));
        job.SetOptions(false, false);
        RunJob(job, recorder);
        EXPECT_EQ(recorder.Sequence(true), QStringLiteral("S2 P S3 S4 S0 END"));
        ASSERT_FALSE(recorder.Progress().empty());
        EXPECT_EQ(recorder.Progress().back(), 300004);
        EXPECT_EQ(Installed(standin), "/sdcard/KestrelFlasher/rom.zip\n");
    }
}

TEST_F(FlashTest, WithBothOptionsOffDataStaysAndNoBackupIsMade) {
    const QString rom = MakePackage(QStringLiteral("update.zip"), 4096);
    m_standin.WriteFile(kSerialText, QStringLiteral("/data/app.db"), "user data");
    kf::CBrushingRomThread job;
    job.SetPhoneInfo(Phone(rom));
    job.SetOptions(false, false);
    RunJob(job, m_recorder);

    EXPECT_EQ(m_recorder.Sequence(true), QStringLiteral("S2 P S3 S4 S0 END"));
    EXPECT_TRUE(Backups(m_standin).isEmpty());
    EXPECT_EQ(m_standin.ReadFile(kSerialText, QStringLiteral("/data/app.db")), "user data");
    EXPECT_EQ(Installed(m_standin), "/sdcard/KestrelFlasher/update.zip\n");
}

TEST_F(FlashTest, ProgressGrowsWithTheCopy) {
    constexpr qint64 kSize = 3 * 1024 * 1024;
    const QString rom = MakePackage(QStringLiteral("slow.zip"), kSize);
    m_standin.SetConfig(kSerialText, QStringLiteral("push_bytes_per_s"), QStringLiteral("1000000"));
    kf::CBrushingRomThread job;
    job.SetPhoneInfo(Phone(rom));
    RunJob(job, m_recorder);

    EXPECT_EQ(m_recorder.Sequence(true), QStringLiteral("S2 P S3 S4 S0 END"));
    const std::vector<qint64> progress = m_recorder.Progress();
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.front(), 0);
    EXPECT_EQ(progress.back(), kSize);
}

TEST_F(FlashTest, FailuresEndWithStatusOneAndNoReboot) {
    struct Case {
        const char* name;
        std::function<void(StandIn&)> arrange;
        const char* romName;
        const char* sequence;      // a pattern: progress may come while the copy runs
        const char* reason;        // a piece of what the user is told: adb's words
        const char* meaning = "";  // and what they mean
    };
    auto config = [](const char* key, const char* value) {
        return [=](StandIn& s) {
            s.SetConfig(kSerialText, QString::fromUtf8(key), QString::fromUtf8(value));
        };
    };
    // Phones the check refuses get nothing copied: only a failure ("S1").
    const Case cases[] = {
        {"protocol failure", config("push_fault", "protocol"), "a.zip", "^S2( P)? S1 END$",
         "protocol failure"},
        {"phone gone mid-copy", config("push_fault", "vanish"), "a.zip", "^S2( P)? S1 END$",
         "Connection reset", "the phone is gone"},
        {"card full", config("push_fault", "nospace"), "a.zip", "^S2( P)? S1 END$",
         "No space left on device", "the SD card is full"},
        {"copy cut short", config("push_fault", "short"), "a.zip", "^S2( P)? S1 END$", "bytes"},
        {"no card", config("sdcard", "none"), "a.zip", "^S1 END$", "no writable SD card"},
        {"no phone", [](StandIn& s) { s.RemovePhone(kSerialText); }, "a.zip", "^S1 END$",
         "not found"},
        {"phone offline", config("state", "offline"), "a.zip", "^S1 END$", "device offline",
         "the phone is gone"},
        {"not rooted", config("rooted", "0"), "a.zip", "^S1 END$", "not rooted"},
        {"name that would break the script", [](StandIn&) {}, "a\");format(\"x.zip", "^S1 END$",
         "rename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn standin;
        standin.AddPhone(kSerialText);
        c.arrange(standin);
        MessageRecorder recorder;
        kf::CBrushingRomThread job;
        job.SetPhoneInfo(Phone(MakePackage(QString::fromUtf8(c.romName), 100000)));
        RunJob(job, recorder);

        // The patterns allow an optional P, since a failure during the copy may come after some
        // progress was reported.
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.sequence))
                        .match(recorder.Sequence(true))
                        .hasMatch())
            << recorder.Sequence(true).toStdString();
        ASSERT_EQ(recorder.failures.size(), 1);
        EXPECT_TRUE(recorder.failures[0].contains(QString::fromUtf8(c.reason)))
            << recorder.failures[0].toStdString();
        EXPECT_TRUE(recorder.failures[0].contains(QString::fromUtf8(c.meaning)))
            << recorder.failures[0].toStdString();
        // A part of a package is taken off the phone again (unless the phone is gone).
        EXPECT_EQ(standin.Exists(kSerialText, QStringLiteral("/sdcard/KestrelFlasher/a.zip")),
                  QLatin1String(c.name) == QLatin1String("phone gone mid-copy"));
        for (const QStringList& call : standin.Calls()) {
            EXPECT_FALSE(call.contains(QStringLiteral("reboot")));
        }
        EXPECT_FALSE(
            standin.Exists(kSerialText, QStringLiteral("/cache/recovery/extendedcommand")));
        EXPECT_EQ(Leftovers(), QStringList());
    }
}

TEST_F(FlashTest, AMissingSerialOrPackageFailsWithoutTouchingThePhone) {
    kf::PhoneInfo absent = Phone(MakePackage(QStringLiteral("a.zip"), 10));
    absent.nState = kf::phoneAbsent;
    for (const kf::PhoneInfo& phone : {absent, Phone(m_tmp.filePath(QStringLiteral("none.zip")))}) {
        MessageRecorder recorder;
        kf::CBrushingRomThread job;
        job.SetPhoneInfo(phone);
        RunJob(job, recorder);
        EXPECT_EQ(recorder.Sequence(true), QStringLiteral("S1 END"));
    }
    EXPECT_TRUE(m_standin.Calls().isEmpty());
}

class ScriptJobTest : public JobTest {};

TEST_F(ScriptJobTest, BackupHasRecoveryBackUpThePhone) {
    m_standin.WriteFile(kSerialText, QStringLiteral("/data/app.db"), "user data");
    kf::CBackupThread job;
    job.SetPhoneInfo(Phone());
    RunJob(job, m_recorder);

    // Script jobs report per cent, 50 then 100, and post no status messages.
    EXPECT_EQ(m_recorder.Sequence(false), QStringLiteral("P50 P100 END"));
    const QStringList backups = Backups(m_standin);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(m_standin.ReadFile(kSerialText, kBackupFolder + QLatin1Char('/') + backups[0] +
                                                  QStringLiteral("/data/app.db")),
              "user data");
    // A backup leaves /data in place, unlike a flash with both options on.
    EXPECT_EQ(m_standin.ReadFile(kSerialText, QStringLiteral("/data/app.db")), "user data");
    EXPECT_FALSE(m_standin.Exists(kSerialText, QStringLiteral("/cache/recovery/extendedcommand")));
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(ScriptJobTest, RestoreHasRecoveryRestoreTheNamedBackup) {
    const QString name = QStringLiteral("2011-06-01_14-03-09");
    m_standin.WriteFile(kSerialText, kBackupFolder + QLatin1Char('/') + name + "/data/app.db",
                        "saved data");
    m_standin.WriteFile(kSerialText, kBackupFolder + QLatin1Char('/') + name + "/system/build.prop",
                        "saved system");
    // The backup is sealed once both its files exist; /data is changed afterwards, so the restore
    // visibly brings back the saved data.
    m_standin.SealBackup(kSerialText, name);
    m_standin.WriteFile(kSerialText, QStringLiteral("/data/app.db"), "newer data");
    kf::CRestoreThread job;
    job.SetPhoneInfo(Phone());
    job.SetBackupName(name);
    RunJob(job, m_recorder);

    EXPECT_EQ(m_recorder.Sequence(false), QStringLiteral("P50 P100 END"));
    EXPECT_EQ(m_standin.ReadFile(kSerialText, QStringLiteral("/data/app.db")), "saved data");
    EXPECT_EQ(m_standin.ReadFile(kSerialText, QStringLiteral("/system/build.prop")),
              "saved system");
    EXPECT_TRUE(m_standin.ReadFile(kSerialText, QStringLiteral("/cache/recovery/last_log"))
                    .contains("Restore complete!"));
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(ScriptJobTest, FailuresEndWithStatusOneAndNoReboot) {
    struct Case {
        const char* name;
        bool restore;
        QString backupName;
        std::function<void(StandIn&)> arrange;
        const char* sequence;
    };
    const Case cases[] = {
        {"backup without a phone",
         false,
         {},
         [](StandIn& s) { s.RemovePhone(kSerialText); },
         "S1 END"},
        {"backup on an unrooted phone",
         false,
         {},
         [](StandIn& s) {
             s.SetConfig(kSerialText, QStringLiteral("rooted"), QStringLiteral("0"));
         },
         "S1 END"},
        {"restore of a dangerous name", true, QStringLiteral("x\");format(\"/data"),
         [](StandIn&) {}, "S1 END"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn standin;
        standin.AddPhone(kSerialText);
        c.arrange(standin);
        MessageRecorder recorder;
        // Both job kinds run through the kf::CScriptJob base, which is all RunJob needs.
        std::unique_ptr<kf::CScriptJob> job;
        if (c.restore) {
            auto restore = std::make_unique<kf::CRestoreThread>();
            restore->SetBackupName(c.backupName);
            job = std::move(restore);
        } else {
            job = std::make_unique<kf::CBackupThread>();
        }
        job->SetPhoneInfo(Phone());
        RunJob(*job, recorder);
        EXPECT_EQ(recorder.Sequence(false), QString::fromUtf8(c.sequence));
        EXPECT_EQ(recorder.failures.size(), 1);
        for (const QStringList& call : standin.Calls()) {
            EXPECT_FALSE(call.contains(QStringLiteral("reboot")));
        }
        EXPECT_EQ(Leftovers(), QStringList());
    }
}

TEST_F(ScriptJobTest, OnlyOneRecoveryJobPerPhoneAtATime) {
    m_standin.AddPhone(QStringLiteral("OTHER01"));
    // At 500000 bytes a second the 1000000-byte copy lasts about two seconds, so the flash is
    // still running while the other jobs start.
    m_standin.SetConfig(kSerialText, QStringLiteral("push_bytes_per_s"), QStringLiteral("500000"));
    kf::CBrushingRomThread flash;
    flash.SetPhoneInfo(Phone(MakePackage(QStringLiteral("a.zip"), 1000000)));
    flash.SetNotifyWindow(&m_recorder);
    ASSERT_TRUE(flash.Start());

    // The phone is claimed from Start on, whatever the flash job has got to.
    MessageRecorder refusedRecorder;
    kf::CBackupThread refused;
    refused.SetPhoneInfo(Phone());
    refused.SetNotifyWindow(&refusedRecorder);
    QString error;
    QString chineseError;
    // Start fills both the English and the Chinese refusal.
    EXPECT_FALSE(refused.Start(&error, &chineseError));
    EXPECT_TRUE(error.contains(QStringLiteral("already under way"))) << error.toStdString();
    EXPECT_TRUE(chineseError.contains(QStringLiteral("已经有刷机、备份或还原正在进行")))
        << chineseError.toStdString();

    MessageRecorder otherRecorder;
    kf::CBackupThread other;
    other.SetPhoneInfo(Phone({}, QStringLiteral("OTHER01")));
    // The first phone's claim does not block a job on the second phone.
    RunJob(other, otherRecorder);
    EXPECT_EQ(otherRecorder.Sequence(false), QStringLiteral("P50 P100 END"));

    ASSERT_TRUE(m_recorder.WaitForEnd());
    flash.Wait();
    EXPECT_EQ(m_recorder.Sequence(true), QStringLiteral("S2 P S3 S4 S0 END"));
    QCoreApplication::processEvents();
    // The refused job posts nothing, even after pending events are processed.
    EXPECT_TRUE(refusedRecorder.messages.empty());

    // Free again once the flash has ended (the phone is still rebooting, which the job
    // reports as its own failure).
    m_standin.SetConfig(kSerialText, QStringLiteral("offline_until"), QStringLiteral("0"));
    MessageRecorder laterRecorder;
    kf::CBackupThread later;
    later.SetPhoneInfo(Phone());
    RunJob(later, laterRecorder);
    EXPECT_EQ(laterRecorder.Sequence(false), QStringLiteral("P50 P100 END"));
}

TEST_F(ScriptJobTest, AWindowThatGoesAwayReceivesNothingAndASelfDeletingJobGoes) {
    auto* window = new MessageRecorder;
    QPointer<kf::CBackupThread> job = new kf::CBackupThread;
    job->SetPhoneInfo(Phone());
    job->SetNotifyWindow(window);
    job->SetAutoDelete(true);
    // The window is deleted right after Start; the auto-deleting job must then destroy itself, and
    // its destroyed signal posts WM_JOB_ENDED to the fixture's recorder so the test can wait for
    // it.
    QObject::connect(job, &QObject::destroyed, &m_recorder,
                     [this] { kf::PostAppMessage(&m_recorder, kf::WM_JOB_ENDED); });
    ASSERT_TRUE(job->Start());
    delete window;
    ASSERT_TRUE(m_recorder.WaitForEnd());
    // QPointer becomes null when the job object is destroyed, which shows it deleted itself.
    EXPECT_TRUE(job.isNull());
}

TEST_F(JobTest, PollerReportsTheSizeOfTheFileOnThePhone) {
    m_standin.WriteFile(kSerialText, QStringLiteral("/sdcard/KestrelFlasher/my rom.zip"),
                        QByteArray(12345, 'x'));
    // The poller posts through a NotifyTarget, not to a window directly.
    kf::NotifyTarget target;
    target.Set(&m_recorder);
    kf::CGetMobileFileSize poller;
    poller.SetNotifyTarget(&target);
    poller.SetSerial(kSerialText);
    poller.SetPhonePath(QStringLiteral("/sdcard/KestrelFlasher/my rom.zip"));
    poller.Start();
    // Each turn waits up to 100 ms for events; the loop ends only at the first message the poller
    // posts.
    while (m_recorder.messages.empty()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    poller.Stop();
    EXPECT_EQ(m_recorder.messages[0].message, unsigned(kf::WM_JOB_PROGRESS));
    // The first report carries the file's size in bytes in lParam: 12345.
    EXPECT_EQ(m_recorder.messages[0].lParam, 12345);
}

}  // namespace
}  // namespace kftest
