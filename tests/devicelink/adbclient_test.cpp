/*
 * Calls the adb client functions Shell, Devices, GetState and Reboot against phones registered
 * with kftest::StandIn and checks the parsed results. The tests cover stdout, stderr and exit code
 * kept apart, a timed-out query asked once more with a longer limit, device states and transport
 * ids, and refused reboots reported as errors. Each test builds its own StandIn, whose phones and
 * config the client functions see.
 */
#include <gtest/gtest.h>

#include "devicelink/adbclient.h"
#include "devicelink/util.h"
#include "support/qtapp.h"
#include "support/standin.h"

namespace kf::adb {
namespace {

TEST(AdbClient, ShellKeepsStderrAndTheExitCodeApart) {
    kftest::StandIn standIn;
    kftest::PhoneOptions options = kftest::TodayPhone();
    // This config makes the phone's readlink fail, which gives the "not found" text and exit code
    // 127 checked below.
    options.config[QStringLiteral("readlink")] = QStringLiteral("0");
    standIn.AddPhone(QStringLiteral("T"), options);

    const ShellResult model = Shell(
        QStringLiteral("T"), {QStringLiteral("getprop"), QStringLiteral("ro.product.model")}, true);
    EXPECT_TRUE(model.Succeeded());
    EXPECT_EQ(model.Answer(), QStringLiteral("Swift 7 Pro"));

    const ShellResult missing =
        Shell(QStringLiteral("T"),
              {QStringLiteral("readlink"), QStringLiteral("-f"), QStringLiteral("/sdcard")}, true);
    EXPECT_EQ(missing.exitCode, 127);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.Err().contains(QLatin1String("inaccessible or not found")));
    EXPECT_TRUE(missing.Answer().isEmpty()) << "a complaint is no answer";
}

TEST(AdbClient, ASlowAnswerIsAskedOnceMoreWithALongerLimit) {
    kftest::StandIn standIn;
    standIn.AddPhone(QStringLiteral("T"), kftest::TodayPhone());
    // The phone answers after 600 ms. The first 300 ms try times out and the 1 s retry succeeds,
    // so the same shell command is recorded twice.
    standIn.SetConfig(QStringLiteral("T"), QStringLiteral("delay_ms"), QStringLiteral("600"));
    SetAdbLimitScale(0.1);  // 300 ms, then 1 s
    const ShellResult sdk =
        Shell(QStringLiteral("T"),
              {QStringLiteral("getprop"), QStringLiteral("ro.build.version.sdk")}, true);
    // The scale is restored right after the call so that later calls run with the normal limits.
    SetAdbLimitScale(1);
    EXPECT_TRUE(sdk.Succeeded()) << sdk.Text().toStdString();
    EXPECT_EQ(sdk.Answer(), QStringLiteral("33"));
    EXPECT_EQ(standIn.Calls().count(QStringList{QStringLiteral("-s"), QStringLiteral("T"),
                                                QStringLiteral("shell"), QStringLiteral("getprop"),
                                                QStringLiteral("ro.build.version.sdk")}),
              2);
}

TEST(AdbClient, DevicesRebootAndState) {
    kftest::StandIn standIn;
    standIn.AddPhone(QStringLiteral("T"), kftest::TodayPhone());
    standIn.AddPhone(QStringLiteral("U"), {.state = QStringLiteral("unauthorized")});
    const DevicesResult listed = Devices();
    ASSERT_TRUE(listed.Ok());
    ASSERT_EQ(listed.devices.size(), 2);
    EXPECT_EQ(listed.devices[0].serial, QStringLiteral("T"));
    // T's first connection has transport id 1; after the reboot below it comes back with id 2.
    EXPECT_EQ(listed.devices[0].transportId, 1);
    EXPECT_EQ(listed.devices[1].state, QStringLiteral("unauthorized"));
    EXPECT_EQ(GetState(QStringLiteral("T")), QStringLiteral("device"));
    // For an unknown serial, GetState returns an empty string and writes the reason into why.
    QString why;
    EXPECT_TRUE(GetState(QStringLiteral("NOPE"), &why).isEmpty());
    EXPECT_TRUE(why.contains(QLatin1String("not found"))) << why.toStdString();

    // With reboot_fault set, adb reports "error: closed", and Reboot must return accepted false
    // with that text.
    standIn.SetConfig(QStringLiteral("T"), QStringLiteral("reboot_fault"), QStringLiteral("1"));
    const RebootResult refused = Reboot(QStringLiteral("T"), QStringLiteral("recovery"));
    EXPECT_FALSE(refused.accepted);
    EXPECT_TRUE(refused.error.contains(QLatin1String("error: closed")))
        << refused.error.toStdString();
    standIn.SetConfig(QStringLiteral("T"), QStringLiteral("reboot_fault"), QStringLiteral("0"));
    // Below Android 10 adbd refuses sideload to a phone without root in a plain line, and adb
    // still exits 0.
    standIn.SetProp(QStringLiteral("T"), QStringLiteral("ro.build.version.sdk"),
                    QStringLiteral("28"));
    const RebootResult noRoot = Reboot(QStringLiteral("T"), QStringLiteral("sideload"));
    EXPECT_FALSE(noRoot.accepted);
    EXPECT_TRUE(noRoot.error.contains(QLatin1String("'adb root' is required")))
        << noRoot.error.toStdString();
    EXPECT_EQ(GetState(QStringLiteral("T")), QStringLiteral("device"));
    EXPECT_TRUE(Reboot(QStringLiteral("T"), {}).accepted);
    // A reboot is a new connection.
    ASSERT_TRUE(kftest::WaitUntil([] {
        const DevicesResult again = Devices();
        return !again.devices.isEmpty() && again.devices[0].state == QLatin1String("device");
    }));
    EXPECT_EQ(Devices().devices[0].transportId, 2);
}

}  // namespace
}  // namespace kf::adb
