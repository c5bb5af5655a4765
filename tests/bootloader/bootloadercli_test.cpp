#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "support/bootimagefile.h"
#include "support/fastbootstandin.h"
#include "support/standin.h"
#include "support/testservers.h"
#include "support/toolrun.h"

namespace {

// Exit code, standard output and standard error of one run. code stays -1 unless the run fills it.
struct Result {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

class BootloaderCliTest : public ::testing::Test {
protected:
    // Starts from the system environment, changes only the settings location, and allows each run
    // 120000 ms.
    Result Run(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        const kftest::ToolRun run = kftest::RunTool(program, args, 120000, env);
        return {run.exitCode, run.out, run.err};
    }

    // Uses EXPECT rather than ASSERT, so a failed write is reported and the test goes on with the
    // path.
    QString Image(const QString& name, const QByteArray& bytes) {
        const QString path = scratch.filePath(name);
        EXPECT_TRUE(kftest::WriteBytes(path, bytes));
        return path;
    }

    // True once any "download:" command reached the bootloader, that is, once image bytes were
    // sent.
    bool AnythingSent() const {
        return !bootloader.Commands().filter(QStringLiteral("download:")).isEmpty();
    }

    kftest::StandIn standIn;
    // The phone: a phone of today, unlocked, in its bootloader.
    bool added = (standIn.AddPhone(QStringLiteral("P1"), kftest::TodayPhoneInBootloader()), true);
    kftest::FastbootStandIn bootloader{standIn, QStringLiteral("P1")};
    QTemporaryDir config;
    QTemporaryDir scratch;
    QString program = standIn.InstallProgram(QStringLiteral("kestrelflasher-cli"));
};

// Covers devices for a named serial, an unreachable network serial, an option given as a serial,
// and serials taken from the settings file, then info as text and as JSON.
TEST_F(BootloaderCliTest, DevicesAndInfoShowANetworkPhoneInItsBootloader) {
    Result r = Run({QStringLiteral("devices"), QStringLiteral("-s"), bootloader.Serial()});
    EXPECT_EQ(r.code, 0) << r.err.data();
    EXPECT_EQ(r.out, (bootloader.Serial() + QStringLiteral("\tbootloader\n")).toUtf8());

    // A network phone named by hand that is not there is said to be missing.
    kftest::RefusedPort refused;
    // The port refuses connections, so this tcp serial is well formed but can never answer.
    const QString missing = QStringLiteral("tcp:127.0.0.1:%1").arg(refused.Port());
    r = Run({QStringLiteral("devices"), QStringLiteral("-s"), missing});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              ("kestrelflasher-cli: " + missing + " does not answer as a bootloader\n").toUtf8());
    // An option-like value after -s is a usage error with exit 2, not a missing phone.
    EXPECT_EQ(Run({QStringLiteral("devices"), QStringLiteral("-s"), QStringLiteral("-w")}).code, 2);

    // The same from the settings file, where a malformed entry is left out.
    QDir().mkpath(config.filePath(QStringLiteral("KestrelFlasher")));
    // "tcp:nowhere" has no port, so only the real serial from this line should be listed.
    ASSERT_TRUE(kftest::WriteBytes(
        config.filePath(QStringLiteral("KestrelFlasher/KestrelFlasher.conf")),
        "[fastboot]\nnetwork=tcp:nowhere, " + bootloader.Serial().toUtf8() + "\n"));
    r = Run({QStringLiteral("devices")});
    EXPECT_EQ(r.code, 0) << r.err.data();
    EXPECT_EQ(r.out, (bootloader.Serial() + QStringLiteral("\tbootloader\n")).toUtf8());

    r = Run({QStringLiteral("info"), QStringLiteral("-s"), bootloader.Serial()});
    EXPECT_EQ(r.code, 0) << r.err.data();
    EXPECT_TRUE(r.out.contains("Product:       swift\n")) << r.out.data();
    EXPECT_TRUE(r.out.contains("Unlocked:      yes\n")) << r.out.data();
    EXPECT_TRUE(r.out.contains("Slot:          a of 2\n")) << r.out.data();
    EXPECT_TRUE(r.out.contains("Bootloader:    swift-1.4-10243189\n")) << r.out.data();

    // Without -s the only phone found in the settings is the one.
    r = Run({QStringLiteral("info"), QStringLiteral("--json")});
    EXPECT_EQ(r.code, 0) << r.err.data();
    // An output that is not JSON gives an empty object, so every check below would fail.
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(json.value("state").toString(), "bootloader");
    EXPECT_EQ(json.value("product").toString(), "swift");
    EXPECT_EQ(json.value("unlocked").toBool(false), true);
    EXPECT_EQ(json.value("slot").toString(), "a");
    EXPECT_EQ(json.value("slot_count").toInt(), 2);
    EXPECT_EQ(json.value("serialno").toString(), "P1");
    // The default true makes a missing key fail the check instead of passing as false.
    EXPECT_EQ(json.value("recovery_partition").toBool(true), false);
}

// The booted bytes must equal the image file exactly, byte for byte.
TEST_F(BootloaderCliTest, BootRecoverySendsExactlyTheImageAndSaysTwrpCameUp) {
    const QByteArray twrp = kftest::MakeTwrpImage("swift");
    const Result r = Run({QStringLiteral("boot-recovery"), Image(QStringLiteral("twrp.img"), twrp),
                          QStringLiteral("-s"), bootloader.Serial()});
    EXPECT_EQ(r.code, 0) << r.err.data();
    EXPECT_EQ(bootloader.Booted(), twrp);
    EXPECT_TRUE(bootloader.Commands().contains(QStringLiteral("boot")));
    EXPECT_TRUE(r.out.contains("Verdict: the phone is in TWRP\n")) << r.out.data();
    // The phone keeps its own recovery: booting changed no partition.
    EXPECT_TRUE(bootloader.Commands().filter(QStringLiteral("flash:")).isEmpty());
}

// A boot image without TWRP still boots and exits 0; only the verdict line differs.
TEST_F(BootloaderCliTest, AnotherImageBringsUpARecoveryThatIsNotTwrp) {
    const Result r = Run({QStringLiteral("boot-recovery"),
                          Image(QStringLiteral("stock.img"), kftest::MakeBootImage()),
                          QStringLiteral("-s"), bootloader.Serial()});
    EXPECT_EQ(r.code, 0) << r.err.data();
    EXPECT_TRUE(r.out.contains("Verdict: the phone is in a recovery that is not TWRP"))
        << r.out.data();
}

// Every refusal comes before a byte of the image goes out, and says why.
TEST_F(BootloaderCliTest, RefusalsSendNothingAndSayWhy) {
    const QByteArray twrp = kftest::MakeTwrpImage();
    const struct {
        const char* name;
        const char* command;
        QByteArray image;
        QMap<QString, QString> config;
        const char* said;
    } cases[] = {
        {"locked", "boot-recovery", twrp, {{"fastboot_unlocked", "0"}}, "the bootloader is locked"},
        {"no boot magic",
         "boot-recovery",
         QByteArray("PK\x03\x04", 4) + QByteArray(9000, 'z'),
         {},
         "no ANDROID! magic"},
        {"cut short", "boot-recovery", twrp.left(twrp.size() - 512), {}, "may be incomplete"},
        {"another phone's image",
         "boot-recovery",
         kftest::MakeTwrpImage("falcon"),
         {},
         "made for another phone (falcon, this phone is swift)"},
        {"larger than boot",
         "boot-recovery",
         twrp,
         {{"fastboot_boot_size", "4096"}},
         "larger than the phone's partition"},
        {"install on A/B without recovery",
         "install-recovery",
         twrp,
         {},
         "use boot-recovery to start it once instead"},
    };
    // Each case must exit 1, name its reason, and leave the bootloader with no download and no
    // boot. Re-adding P1 at the end is what the loop relies on to start the next case without this
    // case's settings.
    for (const auto& c : cases) {
        for (auto it = c.config.cbegin(); it != c.config.cend(); ++it) {
            standIn.SetConfig(QStringLiteral("P1"), it.key(), it.value());
        }
        // Every case writes to the same scratch file name, which Image overwrites each time.
        const Result r = Run({QString::fromUtf8(c.command), Image(QStringLiteral("x.img"), c.image),
                              QStringLiteral("-s"), bootloader.Serial()});
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_TRUE(r.err.contains(c.said)) << c.name << ": " << r.err.data();
        EXPECT_FALSE(AnythingSent()) << c.name;
        EXPECT_TRUE(bootloader.Booted().isEmpty()) << c.name;
        standIn.AddPhone(QStringLiteral("P1"), kftest::TodayPhoneInBootloader());
    }
}

TEST_F(BootloaderCliTest, TheBootloadersOwnRefusalIsKeptInTheExplanation) {
    standIn.SetConfig(QStringLiteral("P1"), QStringLiteral("fastboot_fail"),
                      QStringLiteral("dtb not found"));
    const Result r = Run({QStringLiteral("boot-recovery"),
                          Image(QStringLiteral("twrp.img"), kftest::MakeTwrpImage()),
                          QStringLiteral("-s"), bootloader.Serial()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("FAILED (remote: 'dtb not found')")) << r.err.data();
}

TEST_F(BootloaderCliTest, InstallRecoveryFlashesItWhereARecoveryPartitionExists) {
    // A slot count of 1 makes the phone non-A/B with a recovery partition. On the default phone
    // the same command is refused in the refusals test above.
    standIn.SetConfig(QStringLiteral("P1"), QStringLiteral("fastboot_slot_count"),
                      QStringLiteral("1"));
    const QByteArray twrp = kftest::MakeTwrpImage();
    const Result r =
        Run({QStringLiteral("install-recovery"), Image(QStringLiteral("twrp.img"), twrp),
             QStringLiteral("-s"), bootloader.Serial()});
    EXPECT_EQ(r.code, 0) << r.err.data();
    EXPECT_EQ(bootloader.Flashed(QStringLiteral("recovery")), twrp);
    EXPECT_TRUE(r.out.contains("Verdict: the phone is in TWRP\n")) << r.out.data();
}

TEST_F(BootloaderCliTest, RebootMovesThePhoneBetweenAndroidAndItsBootloader) {
    // Reboots from the bootloader into Android.
    Result r = Run({QStringLiteral("reboot"), QStringLiteral("-s"), bootloader.Serial()});
    EXPECT_EQ(r.code, 0) << r.err.data();
    // Back in Android: adb sees it again once it has started.
    r = Run({QStringLiteral("reboot"), QStringLiteral("bootloader"), QStringLiteral("-s"),
             QStringLiteral("P1")});
    // Retries every 100 ms, up to 100 times, until adb sees P1 again in Android and the reboot to
    // the bootloader succeeds.
    for (int i = 0; i < 100 && r.code != 0; ++i) {
        QThread::msleep(100);
        r = Run({QStringLiteral("reboot"), QStringLiteral("bootloader"), QStringLiteral("-s"),
                 QStringLiteral("P1")});
    }
    EXPECT_EQ(r.code, 0) << r.err.data();
    // The bootloader answers once the phone is up in it.
    r = Run({QStringLiteral("info"), QStringLiteral("-s"), bootloader.Serial()});
    // Standard error is printed on failure because the info failure text goes there.
    EXPECT_TRUE(r.out.contains("State:         bootloader\n")) << r.err.data();
    // A sideload reboot asked of a phone in its bootloader must fail.
    r = Run({QStringLiteral("reboot"), QStringLiteral("sideload"), QStringLiteral("-s"),
             bootloader.Serial()});
    EXPECT_EQ(r.code, 1);

    // Android 9 without root: adbd refuses sideload in a plain line and adb exits 0.
    kftest::PhoneOptions nine = kftest::TodayPhone();
    nine.props.insert(QStringLiteral("ro.build.version.sdk"), QStringLiteral("28"));
    standIn.AddPhone(QStringLiteral("A9"), nine);
    r = Run({QStringLiteral("reboot"), QStringLiteral("sideload"), QStringLiteral("-s"),
             QStringLiteral("A9")});
    // adb exits 0 here, so the exit 1 comes from the program reading adbd's refusal line.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("the phone did not reboot: 'adb root' is required")) << r.err.data();
}

}  // namespace
