#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "devicelink/devicesearch.h"
#include "devicelink/phoneinfo.h"
#include "devicelink/util.h"
#include "recovery/precopycheck.h"
#include "support/qtapp.h"
#include "support/rompackage.h"
#include "support/standin.h"
#include "support/toolrun.h"

// Phones the way real ones answer: the df forms of Android 4, two displays, a first getprop
// that comes late, a Magisk prompt the user answers after a while.
namespace kf {
namespace {

QString RunCli(const QString& program, const QStringList& args) {
    const kftest::ToolRun run = kftest::RunTool(program, args, 60000);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return QString::fromUtf8(run.out);
}

// Counts the calls that have the word as one whole argument, since QStringList::contains compares
// whole elements.
qsizetype CountCalls(const kftest::StandIn& standIn, const QString& word) {
    qsizetype n = 0;
    for (const QStringList& call : standIn.Calls()) {
        n += call.contains(word) ? 1 : 0;
    }
    return n;
}

// Toolbox df on SDK 15 prints whole units and on SDK 19 one decimal, and info must turn both into
// the same GB line form. The same phone must also pass the pre-copy check for a flash package.
TEST(RealPhones, Android4CardsShowTheirSizeAndTakeASmallPackage) {
    const struct {
        const char* name;
        const char* sdk;
        const char* form;
        const char* card;  // info's line
    } cases[] = {
        {"Android 4.0-4.3, whole units", "15", "toolbox40",
         "SD card:       5.00 GB free of 7.00 GB"},
        {"Android 4.4-6.0, one decimal", "19", "toolbox44",
         "SD card:       5.20 GB free of 7.40 GB"},
    };
    QTemporaryDir dir;
    const QString rom = dir.filePath(QStringLiteral("rom.zip"));
    // A 2 MiB package, far below the 5 GB the card has free in both forms.
    ASSERT_TRUE(kftest::WriteRomPackage(rom, {.exactSize = 2 * 1024 * 1024}));
    for (const auto& c : cases) {
        kftest::StandIn standIn;
        // Without busybox, whose df would answer in its own form.
        kftest::PhoneOptions options{.busybox = false};
        options.props[QStringLiteral("ro.build.version.sdk")] = QLatin1String(c.sdk);
        options.config[QStringLiteral("df_form")] = QLatin1String(c.form);
        standIn.AddPhone(QStringLiteral("A"), options);
        const QString out = RunCli(standIn.InstallProgram(QStringLiteral("kestrelflasher-cli")),
                                   {QStringLiteral("info")});
        EXPECT_TRUE(out.contains(QLatin1String(c.card))) << c.name << '\n' << out.toStdString();

        const PreCopyResult checked = CheckBeforeCopy(
            {.task = RecoveryTask::Flash, .serial = QStringLiteral("A"), .romPath = rom});
        EXPECT_TRUE(checked.Ok()) << c.name << ": " << checked.Text(false).toStdString();
    }
}

// A first getprop 2.5 s late must not change what the phone is taken for. The shape reads SDK 33
// and sure, and neither remount nor a read of /dev/graphics/fb0 is sent.
TEST(RealPhones, ASlowFirstGetpropStillGivesThePhoneItIsAndNoRemount) {
    kftest::StandIn standIn;
    kftest::PhoneOptions options = kftest::TodayPhone();
    options.config[QStringLiteral("getprop_first_delay_ms")] = QStringLiteral("2500");
    standIn.AddPhone(QStringLiteral("T"), options);
    PhoneInfo info;
    info.strSerial = QStringLiteral("T");
    ProbePhone(info);
    EXPECT_EQ(info.shape.sdk, 33);
    EXPECT_FALSE(info.shape.OldStyle());
    EXPECT_FALSE(info.shape.unsure);
    EXPECT_EQ(info.strModel, QStringLiteral("Swift 7 Pro"));
    EXPECT_EQ(CountCalls(standIn, QStringLiteral("remount")), 0);
    EXPECT_EQ(CountCalls(standIn, QStringLiteral("/dev/graphics/fb0")), 0);

    // A first getprop slower than even the retry's limit: unknown, never a 2011 phone.
    SetAdbLimitScale(0.05);  // 150 ms, then 500 ms
    standIn.SetConfig(QStringLiteral("T"), QStringLiteral("getprop_warm"), QStringLiteral("0"));
    const PhoneShape unsure = ProbeShape(QStringLiteral("T"));
    SetAdbLimitScale(1);
    EXPECT_TRUE(unsure.unsure);
    EXPECT_FALSE(unsure.OldStyle());
    EXPECT_EQ(CountCalls(standIn, QStringLiteral("remount")), 0);
}

TEST(RealPhones, ANoReadlinkPhoneKeepsNoComplaintAsItsCard) {
    kftest::StandIn standIn;
    kftest::PhoneOptions options = kftest::TodayPhone();
    options.config[QStringLiteral("readlink")] = QStringLiteral("0");
    standIn.AddPhone(QStringLiteral("T"), options);
    PhoneInfo info;
    info.strSerial = QStringLiteral("T");
    ProbePhone(info);
    // Without readlink the card path is /sdcard. No call may carry the word inaccessible, so no
    // error text was used as a path.
    EXPECT_EQ(info.shape.sdcardPath, QStringLiteral("/sdcard"));
    for (const QStringList& call : standIn.Calls()) {
        EXPECT_FALSE(call.join(u' ').contains(QLatin1String("inaccessible")))
            << call.join(u' ').toStdString();
    }
    EXPECT_FALSE(info.strSdcardTotal.isEmpty()) << "the card is still measured";
}

// Fixture keeping one shared record and screenshot event across several searches of the same
// phone.
class MagiskSearch : public ::testing::Test {
protected:
    kftest::StandIn standIn;
    SharedPhoneInfo info;
    AutoResetEvent shotEvent;
};

TEST_F(MagiskSearch, APromptAnsweredAfterSecondsIsRootedAndAskedOncePerConnection) {
    kftest::PhoneOptions options = kftest::TodayPhone(QStringLiteral("magisk"));
    options.config[QStringLiteral("su_prompt_ms")] = QStringLiteral("4000");
    standIn.AddPhone(QStringLiteral("M"), options);
    DeviceSearch search(info, shotEvent);
    search.SetPauseForTesting(0);

    // watch polls RootPromptShown every 20 ms until it sees the prompt, the phone connects or 8 s
    // pass. The prompt stays up for 4 s, so a poll lands inside it.
    std::atomic<bool> promptSeen{false};
    std::thread watch([&] {
        QElapsedTimer clock;
        clock.start();
        while (!promptSeen && clock.elapsed() < 8000 && info.Snapshot().nState != phoneConnected) {
            promptSeen = info.RootPromptShown();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    search.RunSearch();
    watch.join();
    EXPECT_TRUE(promptSeen) << "the page could say the prompt is up";
    // Once the prompt is answered, the flag is cleared and the record shows root.
    EXPECT_FALSE(info.RootPromptShown());
    EXPECT_TRUE(info.Snapshot().shape.Rooted());
    EXPECT_EQ(info.Snapshot().strRooted, QStringLiteral("是"));

    // More searches of the same connection ask nothing again.
    search.RunSearch();
    search.RunSearch();
    EXPECT_EQ(CountCalls(standIn, QStringLiteral("su")), 1);
    EXPECT_TRUE(info.Snapshot().shape.Rooted());

    // A reboot is a new connection: asked once more. A refusal reads as not granted.
    standIn.SetConfig(QStringLiteral("M"), QStringLiteral("transport_id"), QStringLiteral("2"));
    standIn.SetConfig(QStringLiteral("M"), QStringLiteral("su_prompt_ms"), QStringLiteral("0"));
    standIn.SetConfig(QStringLiteral("M"), QStringLiteral("su_prompt"), QStringLiteral("deny"));
    search.RunSearch();
    EXPECT_FALSE(info.Snapshot().shape.Rooted());
    EXPECT_EQ(info.Snapshot().strRooted, QStringLiteral("否"));
    // The user asks again from the page, having allowed root this time.
    standIn.SetConfig(QStringLiteral("M"), QStringLiteral("su_prompt"), QStringLiteral("grant"));
    // AskRootAgain runs in the background, so the test waits until the search is idle. By then su
    // has run at least three times: for the first connection, the new connection and this request.
    search.AskRootAgain();
    ASSERT_TRUE(kftest::WaitUntil([&] { return !search.IsBusy(); }, 20000));
    EXPECT_TRUE(info.Snapshot().shape.Rooted());
    EXPECT_GE(CountCalls(standIn, QStringLiteral("su")), 3);
}

}  // namespace
}  // namespace kf
