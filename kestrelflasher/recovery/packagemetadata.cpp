/*
 * Decides whether an adb sideload changed the phone's build. It reads the package's key=value
 * metadata from its zip and the phone's build properties through getprop. JudgeSideload compares
 * the builds before and after the install with the package's post- values and recovery's install
 * status. It returns an outcome with an English and a Chinese reason, and SideloadVerdictText
 * formats that outcome for display.
 */
#include "recovery/packagemetadata.h"

#include <QFile>
#include <QRegularExpression>

#include "devicelink/util.h"
#include "parsers/sideloadoutput.h"
#include "recovery/recoveryadb.h"
#include "recovery/romcheck.h"

namespace kf {
namespace {

// Caps the metadata entry at 262144 bytes when it is read from the zip.
constexpr qint64 kMaxMetadataBytes = 256 * 1024;

// True when every value the package names is the phone's.
bool MatchesPackage(const BuildIdentity& build, const PackageMetadata& meta) {
    // A value the package leaves empty matches any phone value. Only the post- fields are
    // compared.
    return (meta.postBuildIncremental.isEmpty() ||
            meta.postBuildIncremental == build.incremental) &&
           (meta.postTimestamp.isEmpty() || meta.postTimestamp == build.dateUtc) &&
           (meta.postBuild.isEmpty() || meta.postBuild == build.fingerprint);
}

}  // namespace

PackageMetadata ParsePackageMetadata(const QString& text) {
    PackageMetadata meta;
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const qsizetype cut = raw.indexOf(QLatin1Char('='));
        // A line with no '=' or with '=' as its first character is skipped. The split is made at
        // the first '=', so a value may itself contain '='. A repeated key keeps its last value.
        if (cut <= 0) {
            continue;
        }
        const QString key = raw.left(cut).trimmed();
        const QString value = raw.mid(cut + 1).trimmed();
        if (key == QLatin1String("post-build-incremental")) {
            meta.postBuildIncremental = value;
        } else if (key == QLatin1String("post-timestamp")) {
            meta.postTimestamp = value;
        } else if (key == QLatin1String("post-build")) {
            meta.postBuild = value;
        } else if (key == QLatin1String("pre-device")) {
            meta.preDevice = value;
        } else if (key == QLatin1String("pre-build")) {
            meta.preBuild = value;
        } else if (key == QLatin1String("pre-build-incremental")) {
            meta.preBuildIncremental = value;
        } else if (key == QLatin1String("ota-type")) {
            meta.otaType = value;
        } else if (key == QLatin1String("ota-downgrade")) {
            // Only the exact text "yes" marks a downgrade. Any other value, or a missing key,
            // leaves the default.
            meta.downgrade = value == QLatin1String("yes");
        }
    }
    return meta;
}

std::optional<PackageMetadata> ReadPackageMetadata(const QString& zipPath) {
    const std::optional<QByteArray> bytes =
        ReadZipEntry(zipPath, kMetadataEntry, kMaxMetadataBytes);
    if (!bytes) {
        return std::nullopt;
    }
    // Without a readable entry there is no metadata. JudgeSideload then falls back to recovery's
    // status or to a change in the build.
    return ParsePackageMetadata(QString::fromUtf8(*bytes));
}

BuildIdentity ReadBuildIdentity(const QString& serial) {
    // Only a value on a line of its own counts: adb's complaints ("error: closed") are not one.
    auto prop = [&serial](const QString& name) {
        const QStringList lines =
            CheckShell(serial, {QStringLiteral("getprop"), name})
                .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
        // Output that is not exactly one non-empty line, such as a warning plus a value, gives an
        // empty value. A line starting with "error:" also gives an empty value.
        const QString value = lines.size() == 1 ? lines.first().trimmed() : QString();
        return value.startsWith(QLatin1String("error:")) ? QString() : value;
    };
    // The three values go in brace order, so they must follow the declaration order of
    // BuildIdentity's fields.
    return {prop(QStringLiteral("ro.build.version.incremental")),
            prop(QStringLiteral("ro.build.date.utc")),
            prop(QStringLiteral("ro.build.fingerprint"))};
}

SideloadVerdict JudgeSideload(const BuildIdentity& before, const BuildIdentity& after,
                              const std::optional<PackageMetadata>& metadata,
                              std::optional<int> recoveryStatus) {
    // The status suffix is appended only to reasons that do not already come from recovery's own
    // status.
    const QString status =
        recoveryStatus ? QStringLiteral("; ") + AdbInstallStatusText(*recoveryStatus) : QString();
    const QString statusChinese =
        recoveryStatus ? QStringLiteral("；") + AdbInstallStatusText(*recoveryStatus, true)
                       : QString();
    const bool known = metadata && !metadata->Empty();
    // Without metadata there is no build to compare: recovery's own word decides.
    if (!known && recoveryStatus) {
        return *recoveryStatus == 0
                   ? SideloadVerdict{SideloadOutcome::Installed, AdbInstallStatusText(0),
                                     AdbInstallStatusText(0, true)}
                   : SideloadVerdict{SideloadOutcome::NotInstalled,
                                     AdbInstallStatusText(*recoveryStatus),
                                     AdbInstallStatusText(*recoveryStatus, true)};
    }
    if (after.Empty()) {
        return {SideloadOutcome::Unknown,
                QStringLiteral("the phone did not tell its build after the install") + status,
                QStringLiteral("手机没有告知安装后的系统版本") + statusChinese};
    }
    if (before.Empty()) {
        return {SideloadOutcome::Unknown,
                QStringLiteral("the build before the install is not known") + status,
                QStringLiteral("不知道安装前的系统版本") + statusChinese};
    }
    const bool changed = !(before == after);
    if (!known) {
        if (changed) {
            return {SideloadOutcome::Installed, QStringLiteral("the phone's build changed"),
                    QStringLiteral("手机的系统版本已改变")};
        }
        return {SideloadOutcome::Unknown,
                QStringLiteral("the package has no metadata to compare the build with and "
                               "recovery's status could not be read"),
                QStringLiteral("刷机包没有可对照的版本信息，也读不到恢复模式的安装结果")};
    }
    // If the phone runs the package's build and the build changed, the result is Installed. If it
    // was already that build, a status of 0 gives Installed, and no status gives Unknown, because
    // an empty optional never equals 0.
    if (MatchesPackage(after, *metadata)) {
        return changed ? SideloadVerdict{SideloadOutcome::Installed,
                                         QStringLiteral("the phone now runs the package's build"),
                                         QStringLiteral("手机现在运行的是刷机包的版本")}
               : recoveryStatus == 0
                   ? SideloadVerdict{SideloadOutcome::Installed,
                                     QStringLiteral("the phone already had the package's build") +
                                         status,
                                     QStringLiteral("手机原本就是刷机包的版本") + statusChinese}
                   : SideloadVerdict{SideloadOutcome::Unknown,
                                     QStringLiteral("the phone already had the package's build"),
                                     QStringLiteral("手机原本就是刷机包的版本")};
    }
    // A non-zero status on a build that does not match counts as NotInstalled, whether or not the
    // build changed.
    if (recoveryStatus && *recoveryStatus != 0) {
        return {SideloadOutcome::NotInstalled,
                QStringLiteral("the build is still %1").arg(after.incremental) + status,
                QStringLiteral("系统版本仍是 %1").arg(after.incremental) + statusChinese};
    }
    if (changed) {
        return {SideloadOutcome::Unknown,
                QStringLiteral("the build changed to %1, not the package's %2")
                        .arg(after.incremental, metadata->postBuildIncremental) +
                    status,
                QStringLiteral("系统版本变成了 %1，不是刷机包的 %2")
                        .arg(after.incremental, metadata->postBuildIncremental) +
                    statusChinese};
    }
    // Reached only when the build is unchanged and does not match. A status of 0 gives Unknown. No
    // status falls through to NotInstalled and names both builds, for example "still 1200, not the
    // package's 1234".
    if (recoveryStatus == 0) {
        return {SideloadOutcome::Unknown,
                QStringLiteral("recovery reported success but the build did not change"),
                QStringLiteral("恢复模式报告成功，但系统版本没有改变")};
    }
    return {SideloadOutcome::NotInstalled,
            QStringLiteral("the build is still %1, not the package's %2")
                .arg(after.incremental, metadata->postBuildIncremental),
            QStringLiteral("系统版本仍是 %1，不是刷机包的 %2")
                .arg(after.incremental, metadata->postBuildIncremental)};
}

QString SideloadVerdictText(const SideloadVerdict& verdict, bool chinese) {
    switch (verdict.outcome) {
        case SideloadOutcome::Installed:
            // The English text for Installed carries no reason. The other outcomes append theirs.
            return chinese ? QStringLiteral("已安装：") + verdict.reasonChinese
                           : QStringLiteral("installed");
        case SideloadOutcome::NotInstalled:
            return chinese ? QStringLiteral("没有安装：") + verdict.reasonChinese
                           : QStringLiteral("not installed: ") + verdict.reason;
        case SideloadOutcome::Unknown:
            return chinese ? QStringLiteral("结果未知：") + verdict.reasonChinese
                           : QStringLiteral("unknown: ") + verdict.reason;
    }
    return {};
}

}  // namespace kf
