#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "devicelink/fastbootclient.h"
#include "devicelink/util.h"
#include "support/fastbootstandin.h"
#include "support/standin.h"
#include "support/testservers.h"

namespace kf {
namespace {

// The client waits for ever for a network device that is not there: the program's own limit
// ends it, with its process group, and says the phone cannot be reached.
TEST(FastbootClient, ADeviceThatNeverAnswersEndsAtTheProgramsLimit) {
    kftest::StandIn standIn;
    kftest::FastbootStandIn::LinkClient(standIn);
    kftest::RefusedPort refused;
    const QString serial = QStringLiteral("tcp:127.0.0.1:%1").arg(refused.Port());
    // The network probe sees the refused port first, before the timed getvar run below.
    EXPECT_FALSE(FastbootNetworkAnswers(serial));
    // Scales the program's limits to a tenth so that the timeout comes quickly. The scale stays in
    // effect until the reset at the end of this test.
    SetAdbLimitScale(0.1);
    QElapsedTimer timer;
    timer.start();
    std::optional<QString> value;
    const FastbootRun run = FastbootGetvar(serial, QStringLiteral("product"), &value);
    EXPECT_EQ(run.outcome, RunOutcome::TimedOut);
    EXPECT_FALSE(value.has_value());
    EXPECT_TRUE(run.Failure(false).startsWith(QStringLiteral("fastboot cannot reach the phone")))
        << run.Failure(false).toStdString();
    // Far below the client's own patience, which has no end.
    EXPECT_LT(timer.elapsed(), 30000);
    SetAdbLimitScale(kftest::StandIn::kRelaxedLimitScale);
}

// The verbs the bootloader page and the command line do not use yet, against the real client.
TEST(FastbootClient, SlotEraseAndUnlockAbilityReachTheBootloader) {
    kftest::StandIn standIn;
    // The phone starts locked, as the refused erase below shows.
    standIn.AddPhone(QStringLiteral("P1"), kftest::TodayPhoneInBootloader(false));
    kftest::FastbootStandIn bootloader(standIn, QStringLiteral("P1"));
    const QString serial = bootloader.Serial();
    std::optional<int> ability;
    EXPECT_TRUE(FastbootGetUnlockAbility(serial, &ability).Ok());
    EXPECT_EQ(ability, 1);
    // On the locked phone the bootloader's own refusal text is kept as the remote reason.
    const FastbootRun locked = FastbootErase(serial, QStringLiteral("userdata"));
    EXPECT_FALSE(locked.Ok());
    EXPECT_EQ(locked.result.remoteReason, QStringLiteral("Flashing is not allowed in Lock State"));

    standIn.SetConfig(QStringLiteral("P1"), QStringLiteral("fastboot_unlocked"),
                      QStringLiteral("1"));
    EXPECT_TRUE(FastbootSetActive(serial, QStringLiteral("b")).Ok());
    std::optional<QString> slot;
    EXPECT_TRUE(FastbootGetvar(serial, QStringLiteral("current-slot"), &slot).Ok());
    EXPECT_EQ(slot, QStringLiteral("b"));
    const FastbootRun nosuch = FastbootErase(serial, QStringLiteral("nosuch"));
    // The failure text has the standard fastboot form, with the remote reason quoted.
    EXPECT_EQ(nosuch.result.failure,
              QStringLiteral("FAILED (remote: '(nosuch) No such partition')"));
}

TEST(FastbootClient, NetworkDevicesFromTheSettingsFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KestrelFlasher.conf"));
    // Each settings text is paired with the serials that should be read from it, in order.
    const struct {
        const char* text;
        QStringList serials;
    } cases[] = {
        {"[fastboot]\nnetwork=tcp:192.168.1.20:5554\n", {"tcp:192.168.1.20:5554"}},
        {"[fastboot]\nnetwork=tcp:a.local:5554, udp:10.0.0.2:5554 ,tcp:a.local:5554\n",
         {"tcp:a.local:5554", "udp:10.0.0.2:5554"}},
        // Malformed entries are left out, never handed to the client as options.
        {"[fastboot]\nnetwork=192.168.1.20:5554, tcp:host:99999, -w, tcp:ho st:1, tcp:h:1\n",
         {"tcp:h:1"}},
        {"[market]\nurl=http://127.0.0.1/\n", {}},
    };
    // Rewrites the same file for each case, truncating what the previous case left.
    for (const auto& c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        EXPECT_EQ(FastbootNetworkDevices(path), c.serials) << c.text;
    }
    // A settings file that does not exist gives no devices.
    EXPECT_TRUE(FastbootNetworkDevices(dir.filePath(QStringLiteral("none.conf"))).isEmpty());
}

TEST(BootloaderInfoFromVars, ReadsSlotsPartitionsAndLockState) {
    // Text in the form getvar all prints, one "(bootloader) name:value" per line. Values may have
    // a space after the colon, as max-download-size has here.
    FastbootVars ab = ParseGetvarAll(
        "(bootloader) unlocked:no\n(bootloader) current-slot:_b\n(bootloader) slot-count:2\n"
        "(bootloader) partition-size:boot_b: 0x4000000\n(bootloader) product:sunfish\n"
        "(bootloader) max-download-size: 0x10000000\n");
    BootloaderInfo info = BootloaderInfoFromVars(QStringLiteral("S"), ab);
    EXPECT_EQ(info.unlocked, false);
    // The slot's leading underscore is removed, so "_b" becomes "b".
    EXPECT_EQ(info.currentSlot, "b");
    EXPECT_TRUE(info.AB());
    // The boot size comes from the current slot's partition-size line, given in hex.
    EXPECT_EQ(info.bootSize, 0x4000000);
    // No partition-size line for recovery means no recovery partition.
    EXPECT_FALSE(info.recoveryPartition);
    EXPECT_EQ(info.maxDownload, 0x10000000);

    info = BootloaderInfoFromVars(
        QStringLiteral("S"),
        ParseGetvarAll(
            "(bootloader) partition-size:recovery: 0x2000000\n(bootloader) secure:yes\n"));
    // Without an unlocked variable the lock state stays unset.
    EXPECT_FALSE(info.unlocked.has_value());  // never guessed from "secure"
    EXPECT_FALSE(info.AB());
    EXPECT_TRUE(info.recoveryPartition);
    EXPECT_EQ(info.recoverySize, 0x2000000);
}

}  // namespace
}  // namespace kf
