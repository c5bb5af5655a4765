/*
 * Checks DeviceNotifier's class table, its action filter and its start-up, and AdbDeviceTracker's
 * handling of adb track-devices through kftest::StandIn. The tracker tests count deviceChanged
 * signals while phones are added, change state or vanish across a killed adb server. They also
 * time the pauses between attempts while adb is missing and check that Stop ends the attempts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "devicelink/adbdevicetracker.h"
#include "devicelink/devicenotifier.h"
#include "support/qtapp.h"
#include "support/standin.h"

namespace kf {
namespace {

TEST(DeviceNotifier, WatchesTheEightClassesAndOnlyArrivalAndRemoval) {
    QStringList subsystems;
    for (const auto& c : DeviceNotifier::Classes()) {
        subsystems << QLatin1String(c.subsystem);
    }
    EXPECT_EQ(subsystems,
              (QStringList{"usb", "block", "hid", "net", "tty", "tty", "parport", "printer"}));
    for (const char* action : {"add", "remove"}) {
        EXPECT_TRUE(DeviceNotifier::StartsSearch(action)) << action;
    }
    // Only the exact lowercase "add" and "remove" start a search; "ADD" and the empty string do
    // not.
    for (const char* action : {"change", "bind", "unbind", "move", "online", "", "ADD"}) {
        EXPECT_FALSE(DeviceNotifier::StartsSearch(action)) << action;
    }
}

TEST(DeviceNotifier, StartsOrGivesTheSystemsReasonsOnce) {
    kftest::EnsureCoreApplication();
    // Here udev may or may not exist (containers): either way Start returns, and a failure
    // comes with readable reasons, none twice.
    DeviceNotifier notifier;
    const QStringList reasons = notifier.Start();
    // Turning the list into a set drops duplicates, so equal sizes mean that no reason repeats.
    EXPECT_EQ(reasons.size(), QSet<QString>(reasons.begin(), reasons.end()).size());
    for (const QString& reason : reasons) {
        EXPECT_FALSE(reason.trimmed().isEmpty());
    }
    EXPECT_TRUE(notifier.Start().isEmpty()) << "a second start registers nothing twice";
}

class TrackerTest : public ::testing::Test {
protected:
    // Each tracker test ensures the core application exists before it builds an AdbDeviceTracker.
    void SetUp() override { kftest::EnsureCoreApplication(); }
    kftest::StandIn standIn;
    // Counts the deviceChanged signals each test receives.
    int changes = 0;
};

TEST_F(TrackerTest, AnyChangeOfTheListIsReportedAcrossServerRestarts) {
    AdbDeviceTracker tracker;
    QObject::connect(&tracker, &AdbDeviceTracker::deviceChanged, [this] { ++changes; });
    tracker.SetBackoff(50, 200);
    tracker.Start();
    ASSERT_TRUE(kftest::WaitUntil([&] { return tracker.HasList(); }));
    // The first adb call must be track-devices, and the first list received is not counted as a
    // change.
    EXPECT_EQ(standIn.Calls().first(), QStringList{"track-devices"});
    EXPECT_EQ(changes, 0) << "the first list is no change";

    standIn.AddPhone(QStringLiteral("A"));
    ASSERT_TRUE(kftest::WaitUntil([&] { return changes == 1; }));
    standIn.SetConfig(QStringLiteral("A"), QStringLiteral("state"), QStringLiteral("offline"));
    ASSERT_TRUE(kftest::WaitUntil([&] { return changes == 2; }));

    // The server dies; while it is away the phone goes. The restarted tracker notices.
    standIn.KillServer();
    // The test waits for the server-killed file to go before removing A. The tracker must then
    // launch a second time and report the third change.
    ASSERT_TRUE(
        kftest::WaitUntil([&] { return !QFile::exists(standIn.Folder() + "server-killed"); }));
    standIn.RemovePhone(QStringLiteral("A"));
    ASSERT_TRUE(kftest::WaitUntil([&] { return tracker.Launches() == 2 && changes == 3; }));
    EXPECT_EQ(changes, 3);
}

TEST_F(TrackerTest, MissingAdbIsRetriedWithGrowingPauses) {
    QFile::remove(standIn.ProgramFolder() + QStringLiteral("adb/adb"));
    AdbDeviceTracker tracker;
    // The pauses of 100, 200 and 400 ms add up to 700 ms across four attempts, checked against 650
    // ms to leave timing slack.
    tracker.SetBackoff(100, 400);
    QElapsedTimer timer;
    timer.start();
    tracker.Start();
    ASSERT_TRUE(kftest::WaitUntil([&] { return tracker.Launches() >= 4; }));
    // Pauses of 100, 200 and 400 ms lie between the four attempts: it never spins.
    EXPECT_GE(timer.elapsed(), 650);

    // adb appears: the next attempt runs it.
    QFile::link(QStringLiteral(KF_TEST_BIN_DIR "/adb-standin"),
                standIn.ProgramFolder() + QStringLiteral("adb/adb"));
    // Once the link exists, a recorded call shows that the tracker has run adb.
    ASSERT_TRUE(kftest::WaitUntil([&] { return !standIn.Calls().isEmpty(); }));
    tracker.Stop();
    const int launches = tracker.Launches();
    // A predicate that is never true makes WaitUntil wait the full 300 ms, in which a running
    // tracker could launch again.
    kftest::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(tracker.Launches(), launches) << "a stopped tracker stays stopped";
}

}  // namespace
}  // namespace kf
