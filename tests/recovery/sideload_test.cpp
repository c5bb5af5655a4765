/*
 * Tests the sideload helpers: turning adb's "serving (~N%)" and "Total xfer" output into bytes
 * sent, reading recovery's install status, reading a package's metadata, and judging whether a
 * sideload installed from the build before and after. The verdict cases pin the rules: metadata
 * names the expected build, recovery's status decides when metadata is absent, and an unknown
 * build on either side leaves the outcome unknown.
 */
#include "parsers/sideloadoutput.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "recovery/packagemetadata.h"
#include "support/rompackage.h"

namespace kf {
namespace {

// Sized for round numbers: as the expectations below show, 47% maps to the whole package, so 10%
// is 10/47 × 470,000 = 100,000 bytes.
constexpr qint64 kSize = 470 * 1000;

TEST(SideloadOutput, PercentBecomesBytesOfThePackage) {
    // Negative and zero percentages both give no bytes.
    EXPECT_EQ(SideloadBytesSent(-1, kSize), 0);
    EXPECT_EQ(SideloadBytesSent(0, kSize), 0);
    EXPECT_EQ(SideloadBytesSent(10, kSize), 100 * 1000);
    EXPECT_EQ(SideloadBytesSent(47, kSize), kSize);
    EXPECT_EQ(SideloadBytesSent(94, kSize), kSize);  // the second pass adds nothing new
    // A 4 GiB package checks that the mapping holds past the 32-bit range.
    EXPECT_EQ(SideloadBytesSent(47, qint64(4) << 30), qint64(4) << 30);

    // The chunk ends mid-number at "(~2", so the last complete percentage, 10, is the one
    // reported.
    const QString running = QStringLiteral(
        "\rserving: 'rom.zip'  (~0%)    \rserving: 'rom.zip'  (~10%)    \rserving: 'rom.zip'  "
        "(~2");
    SideloadProgress p = ParseSideloadOutput(running, kSize);
    EXPECT_EQ(p.percent, 10);
    EXPECT_EQ(p.bytesSent, 100 * 1000);
    EXPECT_FALSE(p.finished);

    // The continuation completes the cut "(~21%)", adds a file name with a space, then adb's
    // closing lines; "failed to read command: Success" is not counted as an error.
    p = ParseSideloadOutput(running + QStringLiteral("1%)    \rserving: 'my rom.zip'  (~96%)    "
                                                     "\rTotal xfer: 2.04x                  \n"
                                                     "adb: failed to read command: Success\n"),
                            kSize);
    EXPECT_EQ(p.percent, 96);
    EXPECT_TRUE(p.finished);
    EXPECT_DOUBLE_EQ(p.totalXfer, 2.04);
    // Total xfer says 2.04 passes, yet bytes sent stop at the package size.
    EXPECT_EQ(p.bytesSent, kSize);
    EXPECT_TRUE(p.errors.isEmpty());

    // A recovery that stopped reading a corrupt package early: less than one pass.
    EXPECT_EQ(ParseSideloadOutput(QStringLiteral("\rTotal xfer: 0.50x   \n"), kSize).bytesSent,
              kSize / 2);

    // Both connection attempts fail: each of the three adb lines is an error and nothing counts as
    // sent.
    p = ParseSideloadOutput(QStringLiteral("adb: sideload connection failed: closed\n"
                                           "adb: trying pre-KitKat sideload method...\n"
                                           "adb: pre-KitKat sideload connection failed: closed\n"),
                            kSize);
    EXPECT_FALSE(p.finished);
    EXPECT_EQ(p.errors.size(), 3);
    EXPECT_EQ(p.bytesSent, 0);
}

TEST(SideloadOutput, RecoveryStatusLastOneCounts) {
    // Two status lines: the later one, 0, is the result.
    EXPECT_EQ(ParseAdbInstallStatus(QStringLiteral("Install from ADB complete (status: 2).\n"
                                                   "Install from ADB complete (status: 0).\n")),
              0);
    EXPECT_EQ(ParseAdbInstallStatus(QStringLiteral("E:Signature verification failed\n"
                                                   "Install from ADB complete (status: 1).")),
              1);
    // Without a status line the result is empty, not zero.
    EXPECT_FALSE(ParseAdbInstallStatus(QStringLiteral("Now send the package you want to apply")));
    // A blank line holds no reboot refusal.
    EXPECT_TRUE(SideloadRebootRefusal(QStringLiteral("\n")).isEmpty());
}

TEST(PackageMetadata, ReadFromTheZipOrAbsent) {
    QTemporaryDir dir;
    const QString with = dir.filePath(QStringLiteral("ota.zip"));
    kftest::RomPackage package;
    package.metadata =
        "ota-type=AB\r\npost-build=maker/kite/kite:13/TQ3A/20261201:user/release-keys\n"
        "post-build-incremental=20261201\npost-timestamp=1764547200\npre-device=kite,kite_eea\n";
    ASSERT_TRUE(kftest::WriteRomPackage(with, package));
    // The metadata mixes \r\n and \n line ends; every key must still come back whole, including
    // the comma list in pre-device.
    const std::optional<PackageMetadata> meta = ReadPackageMetadata(with);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->postBuildIncremental, QStringLiteral("20261201"));
    EXPECT_EQ(meta->postTimestamp, QStringLiteral("1764547200"));
    EXPECT_EQ(meta->postBuild,
              QStringLiteral("maker/kite/kite:13/TQ3A/20261201:user/release-keys"));
    EXPECT_EQ(meta->preDevice, QStringLiteral("kite,kite_eea"));

    const QString without = dir.filePath(QStringLiteral("custom.zip"));
    ASSERT_TRUE(kftest::WriteRomPackage(without));
    // A package without metadata and a file that does not exist both give no metadata.
    EXPECT_FALSE(ReadPackageMetadata(without));
    EXPECT_FALSE(ReadPackageMetadata(dir.filePath(QStringLiteral("missing.zip"))));
}

TEST(SideloadVerdict, BuildBeforeAfterMetadataAndRecoveryStatus) {
    const BuildIdentity old{QStringLiteral("100"), QStringLiteral("1700000000"),
                            QStringLiteral("f/100")};
    const BuildIdentity fresh{QStringLiteral("200"), QStringLiteral("1764547200"),
                              QStringLiteral("f/200")};
    const BuildIdentity other{QStringLiteral("300"), QStringLiteral("1800000000"),
                              QStringLiteral("f/300")};
    // The metadata names build 200, the same as fresh, so a change from old to fresh is the
    // expected one.
    PackageMetadata meta;
    meta.postBuildIncremental = QStringLiteral("200");
    meta.postTimestamp = QStringLiteral("1764547200");
    const std::optional<PackageMetadata> none;
    // Each row is one JudgeSideload input: builds before and after, the package metadata,
    // recovery's status. The row holds the expected outcome, and why is printed when it fails.
    struct Case {
        BuildIdentity before, after;
        std::optional<PackageMetadata> meta;
        std::optional<int> status;
        SideloadOutcome outcome;
        const char* why;
    } cases[] = {
        {old, fresh, meta, 0, SideloadOutcome::Installed, "the package's build"},
        {old, fresh, meta, std::nullopt, SideloadOutcome::Installed, "log unreadable"},
        {old, fresh, none, std::nullopt, SideloadOutcome::Installed, "no metadata, build changed"},
        {old, old, meta, 1, SideloadOutcome::NotInstalled, "rejected, adb exit 0 or not"},
        {old, old, meta, std::nullopt, SideloadOutcome::NotInstalled, "unchanged, log unread"},
        // A custom ROM without metadata: recovery's own word decides, else nothing is known.
        {old, old, none, 0, SideloadOutcome::Installed, "no metadata, recovery says status 0"},
        {old, old, none, std::nullopt, SideloadOutcome::Unknown, "no metadata, nothing readable"},
        {old, old, none, 2, SideloadOutcome::NotInstalled, "corrupt"},
        {old, other, meta, std::nullopt, SideloadOutcome::Unknown, "changed to another build"},
        {old, fresh, none, 1, SideloadOutcome::NotInstalled, "no metadata: recovery says failed"},
        {old, old, meta, 0, SideloadOutcome::Unknown, "success claimed, build unchanged"},
        {fresh, fresh, meta, 0, SideloadOutcome::Installed, "already had that build"},
        {old, {}, meta, 0, SideloadOutcome::Unknown, "phone did not answer"},
        {{}, fresh, meta, 0, SideloadOutcome::Unknown, "build before unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JudgeSideload(c.before, c.after, c.meta, c.status).outcome, c.outcome) << c.why;
    }
    // With a build change from old to fresh, metadata and status 0, the text is exactly
    // "installed".
    EXPECT_EQ(SideloadVerdictText(JudgeSideload(old, fresh, meta, 0)), QStringLiteral("installed"));
    const QString rejected = SideloadVerdictText(JudgeSideload(old, old, meta, 1));
    EXPECT_TRUE(rejected.startsWith(QStringLiteral("not installed: ")));
    // The second argument selects the Chinese wording of the same verdict.
    EXPECT_TRUE(SideloadVerdictText(JudgeSideload(old, old, meta, 1), true)
                    .startsWith(QStringLiteral("没有安装：")));
    // A rejection's text has to name the error, not just the outcome.
    EXPECT_TRUE(rejected.contains(QStringLiteral("error"))) << rejected.toStdString();
    // An empty status with a change to a build the metadata does not name reads as unknown.
    EXPECT_TRUE(SideloadVerdictText(JudgeSideload(old, other, meta, {}))
                    .startsWith(QStringLiteral("unknown: ")));
}

}  // namespace
}  // namespace kf
