#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "devicelink/devicesearch.h"
#include "support/qtapp.h"
#include "support/standin.h"

namespace kf {
namespace {

struct Result {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

class CliTest : public ::testing::Test {
protected:
    Result Run(const QStringList& args) {
        QProcess cli;
        cli.start(program, args);
        Result r;
        if (!cli.waitForFinished(60000)) {
            ADD_FAILURE() << "the command-line tool did not end";
            return r;
        }
        r.code = cli.exitCode();
        r.out = cli.readAllStandardOutput();
        r.err = cli.readAllStandardError();
        return r;
    }

    kftest::StandIn standIn;
    // The tool finds adb beside its own executable, like the program.
    QString program = standIn.InstallProgram(QStringLiteral("kestrelflasher-cli"));
};

TEST_F(CliTest, DevicesListsReadyPhonesOrFailsWithOneLine) {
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
        {"recovery", "kestrelflasher-cli: no phone ready (A is recovery)\n"},
    };
    for (const auto& c : notReady) {
        standIn.AddPhone(QStringLiteral("A"), {.state = QString::fromUtf8(c.state)});
        for (const char* command : {"devices", "info"}) {
            r = Run({QString::fromUtf8(command)});
            EXPECT_NE(r.code, 0) << c.state;
            EXPECT_EQ(r.err, c.said) << command;
        }
    }
    standIn.AddPhone(QStringLiteral("A"), {.state = QStringLiteral("offline")});

    standIn.AddPhone(QStringLiteral("C"));
    standIn.AddPhone(QStringLiteral("B"));
    r = Run({QStringLiteral("devices")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "B\nC\n");

    QFile::remove(standIn.ProgramFolder() + QStringLiteral("adb/adb"));
    r = Run({QStringLiteral("devices")});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.startsWith("kestrelflasher-cli: adb not found at ")) << r.err.data();
    EXPECT_EQ(r.err.count('\n'), 1);
}

// An adb that never answers: SIGTERM or SIGINT ends the tool, and no adb outlives it.
TEST_F(CliTest, TerminationEndsTheToolAndEveryAdbItStarted) {
    standIn.AddPhone(QStringLiteral("A"));
    standIn.Hang({QStringLiteral("shell")});
    for (const int signal : {SIGTERM, SIGINT}) {
        QFile::remove(standIn.Folder() + QStringLiteral("pids"));
        QProcess cli;
        cli.start(program, {QStringLiteral("info")});
        ASSERT_TRUE(cli.waitForStarted(30000));
        // devices, then the probe's first query and its helper, which hang.
        ASSERT_TRUE(kftest::WaitUntil([&] { return standIn.Pids().size() >= 3; }));
        ::kill(pid_t(cli.processId()), signal);
        ASSERT_TRUE(cli.waitForFinished(30000)) << signal;
        EXPECT_TRUE(kftest::WaitUntil([&] { return standIn.RunningPids().isEmpty(); }))
            << "adb outlived the tool after signal " << signal;
    }
}

TEST_F(CliTest, FindsAdbBesideItselfInAFolderWithBlanks) {
    standIn.AddPhone(QStringLiteral("A"));
    const QString folder = standIn.Folder() + QStringLiteral("my phone tools/");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("adb")));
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

TEST_F(CliTest, InfoJsonHoldsEveryFieldExactlyAsTheSearchStoresIt) {
    standIn.AddPhone(QStringLiteral("HT9CRP123"), {.sdcard = QStringLiteral("/sdcard")});
    const Result r = Run({QStringLiteral("info"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.data();
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(r.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.data();

    // The same search in this process gives the record to compare with.
    SharedPhoneInfo shared;
    AutoResetEvent shot;
    DeviceSearch search(shared, shot);
    search.SetPauseForTesting(0);
    search.RunSearch();
    const PhoneInfo info = shared.Snapshot();

    EXPECT_EQ(json.value(QStringLiteral("nState")).toInt(-1), phoneConnected);
    EXPECT_EQ(json.size(), int(PhoneInfoTexts().size()) + 1);
    for (const PhoneInfoText& text : PhoneInfoTexts()) {
        EXPECT_EQ(json.value(QLatin1String(text.name)).toString(), info.*text.member) << text.name;
    }
    EXPECT_EQ(json.value(QStringLiteral("strBaseband")).toString(),
              QStringLiteral("32.49.00.32U_5.14.05.17\r\n"));
    EXPECT_EQ(json.value(QStringLiteral("strSdcardTotal")).toString(), QStringLiteral("7757824"));
    EXPECT_EQ(json.value(QStringLiteral("strRooted")).toString(), QStringLiteral("是"));
}

TEST_F(CliTest, InfoShowsLabelledLinesAndRefusesWithoutAPhone) {
    Result r = Run({QStringLiteral("info")});
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.err, "kestrelflasher-cli: no phone connected\n");

    standIn.AddPhone(QStringLiteral("A"));
    r = Run({QStringLiteral("info")});
    ASSERT_EQ(r.code, 0) << r.err.data();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.startsWith(QStringLiteral("nState: 0\nstrSerial: A\n"))) << r.out.data();
    EXPECT_TRUE(out.contains(QStringLiteral("\nstrModel: Falcon X1\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("\nstrRooted: 是\n")));
    EXPECT_FALSE(out.contains(QLatin1Char('\r')));

    r = Run({QStringLiteral("info"), QStringLiteral("--xml")});
    EXPECT_EQ(r.code, 2);
}

}  // namespace
}  // namespace kf
