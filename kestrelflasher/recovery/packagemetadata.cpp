#include "recovery/packagemetadata.h"

#include <QFile>
#include <QRegularExpression>

#include "devicelink/util.h"
#include "recovery/recoveryadb.h"
#include "recovery/romcheck.h"
#include "recovery/sideload.h"

namespace kf {
namespace {

constexpr qint64 kMaxMetadataBytes = 256 * 1024;

// True when every value the package names is the phone's.
bool MatchesPackage(const BuildIdentity& build, const PackageMetadata& meta) {
    return (meta.postBuildIncremental.isEmpty() ||
            meta.postBuildIncremental == build.incremental) &&
           (meta.postTimestamp.isEmpty() || meta.postTimestamp == build.dateUtc) &&
           (meta.postBuild.isEmpty() || meta.postBuild == build.fingerprint);
}

SideloadVerdict Verdict(SideloadOutcome outcome, const QString& reason) {
    return {outcome, reason};
}

}  // namespace

PackageMetadata ParsePackageMetadata(const QString& text) {
    PackageMetadata meta;
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const qsizetype cut = raw.indexOf(QLatin1Char('='));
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
            meta.downgrade = value == QLatin1String("yes");
        }
    }
    return meta;
}

std::optional<PackageMetadata> ReadPackageMetadata(const QString& zipPath) {
    const std::optional<QByteArray> bytes = ReadZipEntry(zipPath, kMetadataEntry, kMaxMetadataBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return ParsePackageMetadata(QString::fromUtf8(*bytes));
}

BuildIdentity ReadBuildIdentity(const QString& serial) {
    // Only a value on a line of its own counts: adb's complaints ("error: closed") are not one.
    auto prop = [&serial](const QString& name) {
        const QStringList lines =
            CheckShell(serial, {QStringLiteral("getprop"), name})
                .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
        const QString value = lines.size() == 1 ? lines.first().trimmed() : QString();
        return value.startsWith(QLatin1String("error:")) ? QString() : value;
    };
    return {prop(QStringLiteral("ro.build.version.incremental")),
            prop(QStringLiteral("ro.build.date.utc")),
            prop(QStringLiteral("ro.build.fingerprint"))};
}

SideloadVerdict JudgeSideload(const BuildIdentity& before, const BuildIdentity& after,
                              const std::optional<PackageMetadata>& metadata,
                              std::optional<int> recoveryStatus) {
    const QString status =
        recoveryStatus ? QStringLiteral("; ") + AdbInstallStatusText(*recoveryStatus) : QString();
    if (after.Empty()) {
        return Verdict(
            SideloadOutcome::Unknown,
            QStringLiteral("the phone did not tell its build after the install") + status);
    }
    if (before.Empty()) {
        return Verdict(SideloadOutcome::Unknown,
                       QStringLiteral("the build before the install is not known") + status);
    }
    const bool changed = !(before == after);
    const bool known = metadata && !metadata->Empty();
    if (changed) {
        // Without metadata a change is the only evidence, so a recovery that says the install
        // failed leaves the verdict open.
        if (!known && recoveryStatus && *recoveryStatus != 0) {
            return Verdict(SideloadOutcome::Unknown, QStringLiteral("the build changed but ") +
                                                         AdbInstallStatusText(*recoveryStatus));
        }
        if (!known || MatchesPackage(after, *metadata)) {
            return Verdict(SideloadOutcome::Installed,
                           known ? QStringLiteral("the phone now runs the package's build")
                                 : QStringLiteral("the phone's build changed"));
        }
        return Verdict(SideloadOutcome::Unknown,
                       QStringLiteral("the build changed to %1, not the package's %2")
                               .arg(after.incremental, metadata->postBuildIncremental) +
                           status);
    }
    if (recoveryStatus == 0) {
        // A package of the build the phone already had installs without changing anything.
        if (known && MatchesPackage(after, *metadata)) {
            return Verdict(SideloadOutcome::Installed,
                           QStringLiteral("the phone already had the package's build") + status);
        }
        return Verdict(SideloadOutcome::Unknown,
                       QStringLiteral("recovery reported success but the build did not change"));
    }
    return Verdict(SideloadOutcome::NotInstalled,
                   QStringLiteral("the build is still %1").arg(after.incremental) + status);
}

QString SideloadVerdictText(const SideloadVerdict& verdict) {
    switch (verdict.outcome) {
        case SideloadOutcome::Installed:
            return QStringLiteral("installed");
        case SideloadOutcome::NotInstalled:
            return QStringLiteral("not installed (build unchanged): ") + verdict.reason;
        case SideloadOutcome::Unknown:
            return QStringLiteral("unknown: ") + verdict.reason;
    }
    return {};
}

}  // namespace kf
