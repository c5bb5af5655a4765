#pragma once

#include <QString>
#include <optional>

namespace kf {

// The package's META-INF/com/android/metadata: what the build will be after the install.
struct PackageMetadata {
    QString postBuildIncremental;  // post-build-incremental
    QString postTimestamp;         // post-timestamp (seconds, as ro.build.date.utc)
    QString postBuild;             // post-build (the fingerprint)
    QString preDevice;             // pre-device (the devices it is for, '|' or ',' between)
    QString preBuild;              // pre-build: an incremental package's source fingerprint(s)
    QString preBuildIncremental;   // pre-build-incremental
    QString otaType;               // ota-type: AB, BLOCK
    bool downgrade = false;        // ota-downgrade=yes: an older build on purpose (wipes data)
    bool Empty() const {
        return postBuildIncremental.isEmpty() && postTimestamp.isEmpty() && postBuild.isEmpty();
    }
};

PackageMetadata ParsePackageMetadata(const QString& text);
// Nothing when the zip cannot be read or holds no metadata (a custom ROM usually has none).
std::optional<PackageMetadata> ReadPackageMetadata(const QString& zipPath);

// The phone's build as getprop tells it.
struct BuildIdentity {
    QString incremental;  // ro.build.version.incremental
    QString dateUtc;      // ro.build.date.utc
    QString fingerprint;  // ro.build.fingerprint
    bool Empty() const {
        return incremental.isEmpty() && dateUtc.isEmpty() && fingerprint.isEmpty();
    }
    bool operator==(const BuildIdentity&) const = default;
};

// Reads the three props through the phone's shell; fields stay empty where the phone gave no
// answer. Runs adb: worker threads only.
BuildIdentity ReadBuildIdentity(const QString& serial);

enum class SideloadOutcome { Installed, NotInstalled, Unknown };

struct SideloadVerdict {
    SideloadOutcome outcome = SideloadOutcome::Unknown;
    QString reason;
    QString reasonChinese;
};

// adb's exit code says nothing about the install, so the verdict comes from what is known: the
// build after against the package's metadata where it has any; without metadata, recovery's own
// status (0 installed, another failed) or else a build that changed. Never NotInstalled
// without a sign of failure: nothing readable is Unknown.
SideloadVerdict JudgeSideload(const BuildIdentity& before, const BuildIdentity& after,
                              const std::optional<PackageMetadata>& metadata,
                              std::optional<int> recoveryStatus);
// "installed", "not installed: REASON" or "unknown: REASON" (Chinese for the window).
QString SideloadVerdictText(const SideloadVerdict& verdict, bool chinese = false);

}  // namespace kf
