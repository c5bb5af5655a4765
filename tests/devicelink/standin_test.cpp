#include "support/standin.h"

#include <gtest/gtest.h>

#include "devicelink/util.h"
#include "platform/knownfolders.h"
#include "platform/processrunner.h"

namespace kf {
namespace {

QString Adb(const QStringList& args) {
    return RunProcess(AdbToolPath(), args);
}

class StandInTest : public ::testing::Test {
protected:
    kftest::StandIn standIn;
};

TEST_F(StandInTest, ListsPhonesInTheirStatesAndOrder) {
    EXPECT_EQ(Adb({QStringLiteral("devices")}), QStringLiteral("List of devices attached\n\n"));
    standIn.AddPhone(QStringLiteral("B222"));
    standIn.AddPhone(QStringLiteral("A111"), {.state = QStringLiteral("offline")});
    standIn.AddPhone(QStringLiteral("emulator-5554"), {.state = QStringLiteral("unauthorized")});
    // Rows are sorted by serial, not by the order they were added: B222 was added first, yet A111
    // is listed first.
    EXPECT_EQ(Adb({QStringLiteral("devices")}),
              QStringLiteral("List of devices attached\nA111\toffline\nB222\tdevice\n"
                             "emulator-5554\tunauthorized\n\n"));
    // SetOrder puts the named serials first, in the given order, and A111, which is not named,
    // follows them.
    standIn.SetOrder({QStringLiteral("emulator-5554"), QStringLiteral("B222")});
    EXPECT_EQ(Adb({QStringLiteral("devices")}),
              QStringLiteral("List of devices attached\nemulator-5554\tunauthorized\nB222\tdevice\n"
                             "A111\toffline\n\n"));
    // Once the server has stopped, the next adb call prints the start-up notice before its output,
    // and the call after that prints the list alone.
    standIn.StopServer();
    EXPECT_TRUE(
        Adb({QStringLiteral("devices")})
            .startsWith(QStringLiteral("* daemon not running; starting now at tcp:5037\n")));
    EXPECT_TRUE(Adb({QStringLiteral("devices")}).startsWith(QStringLiteral("List of devices")));
}

TEST_F(StandInTest, PhoneShellOutputEndsLinesWithCrLf) {
    standIn.AddPhone(QStringLiteral("S1"));
    // S1 keeps the default CRLF line ends, and S2 turns them off, so only S2's output ends in a
    // bare LF.
    standIn.AddPhone(QStringLiteral("S2"), {.crlf = false});
    EXPECT_EQ(AdbShell(QStringLiteral("S1"),
                       {QStringLiteral("getprop"), QStringLiteral("ro.product.model")}, 1000),
              QStringLiteral("Falcon X1\r\n"));
    // An unknown property still gives one empty line, ending in CRLF.
    EXPECT_EQ(AdbShell(QStringLiteral("S1"), {QStringLiteral("getprop"), QStringLiteral("no.such")},
                       1000),
              QStringLiteral("\r\n"));
    EXPECT_EQ(AdbShell(QStringLiteral("S2"),
                       {QStringLiteral("getprop"), QStringLiteral("ro.product.model")}, 1000),
              QStringLiteral("Falcon X1\n"));
}

TEST_F(StandInTest, UnreachablePhonesGiveAdbsErrors) {
    standIn.AddPhone(QStringLiteral("OFF"), {.state = QStringLiteral("offline")});
    const QStringList getprop{QStringLiteral("getprop"), QStringLiteral("ro.product.model")};
    // An unknown serial and an offline phone give different error texts, and the offline error
    // also comes back for a non-shell command such as remount.
    EXPECT_EQ(AdbShell(QStringLiteral("NOPE"), getprop, 1000),
              QStringLiteral("error: device 'NOPE' not found\n"));
    EXPECT_EQ(AdbShell(QStringLiteral("OFF"), getprop, 1000),
              QStringLiteral("error: device offline\n"));
    EXPECT_EQ(Adb({QStringLiteral("-s"), QStringLiteral("OFF"), QStringLiteral("remount")}),
              QStringLiteral("error: device offline\n"));
}

TEST_F(StandInTest, QuotedPhonePathsStayOneWord) {
    standIn.AddPhone(QStringLiteral("S1"));
    // Each name holds a shell metacharacter: a semicolon, a space with a quote, or a command
    // substitution.
    for (const QString& name :
         {QStringLiteral("x;reboot"), QStringLiteral("a b'c"), QStringLiteral("$(id)")}) {
        const QString path = QStringLiteral("/sdcard/") + name;
        // mkdir prints nothing on success, and Exists confirms that the whole name became one path
        // rather than being split or run.
        EXPECT_EQ(AdbShell(QStringLiteral("S1"),
                           {QStringLiteral("mkdir"), QuoteForPhoneShell(path)}, 1000),
                  QString());
        EXPECT_TRUE(standIn.Exists(QStringLiteral("S1"), path)) << name.toStdString();
        EXPECT_TRUE(AdbShell(QStringLiteral("S1"),
                             {QStringLiteral("ls"), QStringLiteral("-l"), QuoteForPhoneShell(path)},
                             1000)
                        .isEmpty())
            << name.toStdString();
    }
    // Unquoted, the phone's shell splits the command: the stand-in shows it.
    EXPECT_EQ(AdbShell(QStringLiteral("S1"),
                       {QStringLiteral("ls"), QStringLiteral("/x;nosuchtool")}, 1000),
              QStringLiteral(
                  "/x: No such file or directory\r\n/system/bin/sh: nosuchtool: not found\r\n"));
}

}  // namespace
}  // namespace kf
