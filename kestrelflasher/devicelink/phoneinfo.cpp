#include "devicelink/phoneinfo.h"

#include <QRegularExpression>
#include <utility>

#include "devicelink/util.h"
#include "platform/knownfolders.h"
#include "platform/processrunner.h"

namespace kf {
namespace {

constexpr int kProbeLimit = 1000;
constexpr int kCutLength = 50;

// The first 50 characters, then "..." whatever the length.
QString Cut(const QString& text) {
    return text.left(kCutLength) + QStringLiteral("...");
}

QString Shell(const QString& serial, const QStringList& words) {
    return AdbShell(serial, words, kProbeLimit);
}

QString Getprop(const QString& serial, const char* name) {
    return Shell(serial, {QStringLiteral("getprop"), QLatin1String(name)});
}

// Tries the df commands in order; the sizes of the first that gives a pair.
// Tries the df commands in order; the sizes of the first that gives a pair, and that command.
const char* FirstDiskSpace(const QString& serial, std::initializer_list<const char*> commands,
                           QString& total, QString& available) {
    for (const char* command : commands) {
        QStringList sizes;
        if (AdbDiskSpace(serial, QLatin1String(command), sizes)) {
            total = sizes.value(0);
            available = sizes.value(1);
            return command;
        }
    }
    return nullptr;
}

}  // namespace

const std::vector<PhoneInfoText>& PhoneInfoTexts() {
    static const std::vector<PhoneInfoText> texts{
        {"strSerial", &PhoneInfo::strSerial},
        {"strBootloader", &PhoneInfo::strBootloader},
        {"strModel", &PhoneInfo::strModel},
        {"strAndroidVersion", &PhoneInfo::strAndroidVersion},
        {"strRomPath", &PhoneInfo::strRomPath},
        {"strRecoveryLog", &PhoneInfo::strRecoveryLog},
        {"strManufacturer", &PhoneInfo::strManufacturer},
        {"strCarrier", &PhoneInfo::strCarrier},
        {"strBuildDescription", &PhoneInfo::strBuildDescription},
        {"strFingerprint", &PhoneInfo::strFingerprint},
        {"strRooted", &PhoneInfo::strRooted},
        {"strKernelVersion", &PhoneInfo::strKernelVersion},
        {"strDataTotal", &PhoneInfo::strDataTotal},
        {"strDataFree", &PhoneInfo::strDataFree},
        {"strSdcardTotal", &PhoneInfo::strSdcardTotal},
        {"strSdcardFree", &PhoneInfo::strSdcardFree},
        {"strBaseband", &PhoneInfo::strBaseband},
        {"strSecurityPatch", &PhoneInfo::strSecurityPatch},
        {"strBuildId", &PhoneInfo::strBuildId},
    };
    return texts;
}

void ClearPhoneInfo(PhoneInfo& info) {
    info.nState = phoneAbsent;
    info.shape = PhoneShape{};
    for (const PhoneInfoText& text : PhoneInfoTexts()) {
        (info.*text.member).clear();
    }
}

bool SaysUidZero(const QString& idOutput) {
    static const QRegularExpression root(QStringLiteral(R"((^|\s)uid=0\()"));
    return root.match(idOutput).hasMatch();
}

PhoneShape ShapeForSdk(int sdk) {
    PhoneShape shape;
    shape.sdk = sdk;
    // A phone that does not say (or cannot: offline) is asked as phones always were.
    if (sdk < kSdkFramebufferClosed) {
        shape.shell = ShellKind::toolbox;
        shape.fb0Readable = true;
        shape.cacheRecovery = true;
        return shape;
    }
    shape.fb0Readable = false;
    shape.screencap = true;
    shape.execOut = sdk >= kSdkExecOut;
    shape.shellProtocol = sdk >= kSdkShellProtocol;
    return shape;
}

int ProbeSdk(const QString& serial) {
    return Getprop(serial, "ro.build.version.sdk").trimmed().toInt();
}

PhoneShape ProbeShape(const QString& serial) {
    PhoneShape shape = ShapeForSdk(ProbeSdk(serial));
    if (shape.OldStyle()) {
        // The rest follows from the probe's own answers.
        return shape;
    }
    const QString toybox = Shell(serial, {QStringLiteral("toybox"), QStringLiteral("--version")});
    shape.shell =
        toybox.startsWith(QLatin1String("toybox")) ? ShellKind::toybox : ShellKind::toolbox;
    shape.busybox =
        !Shell(serial, {QStringLiteral("busybox")}).contains(QLatin1String("not found"));
    shape.ab = Getprop(serial, "ro.build.ab_update").trimmed() == QLatin1String("true");
    shape.slotSuffix = Getprop(serial, "ro.boot.slot_suffix").trimmed();
    // An unrooted shell may not look inside /cache, but "No such file" still tells absence.
    shape.cacheRecovery = !Shell(serial, {QStringLiteral("ls"), QStringLiteral("-d"),
                                          QStringLiteral("/cache/recovery")})
                               .contains(QLatin1String("No such file"));
    shape.screencap =
        !Shell(serial, {QStringLiteral("ls"), QStringLiteral("/system/bin/screencap")})
             .contains(QLatin1String("No such file"));
    if (SaysUidZero(
            Shell(serial, {QStringLiteral("su"), QStringLiteral("-c"), QStringLiteral("id")}))) {
        shape.su = SuFlavour::dashC;
    } else if (SaysUidZero(Shell(
                   serial, {QStringLiteral("su"), QStringLiteral("0"), QStringLiteral("id")}))) {
        shape.su = SuFlavour::uidFirst;
    } else if (SaysUidZero(Shell(serial, {QStringLiteral("id")}))) {
        shape.su = SuFlavour::adbdRoot;
    }
    const QString card =
        Shell(serial, {QStringLiteral("readlink"), QStringLiteral("-f"), QStringLiteral("/sdcard")})
            .trimmed();
    shape.sdcardPath = card.startsWith(QLatin1Char('/')) && !card.contains(QLatin1Char('\n'))
                           ? card
                           : QStringLiteral("/sdcard");
    // TWRP keeps its settings and backups in TWRP/ on the card from its first start.
    const QString twrpFolder = shape.sdcardPath + QStringLiteral("/TWRP");
    if (Shell(serial, {QStringLiteral("ls"), QStringLiteral("-d"), twrpFolder}).trimmed() ==
        twrpFolder) {
        shape.recovery = RecoveryKind::twrp;
    }
    return shape;
}

namespace {

// The details of a phone that is not asked the old way: getprop values without line ends,
// root from the shape, storage from df of the mounts the phone really uses.
void ProbeToday(PhoneInfo& info, const std::function<bool()>& stopRequested) {
    const QString serial = info.strSerial;
    const PhoneShape& shape = info.shape;
    auto getprop = [&serial](QString PhoneInfo::*field, const char* name) {
        return [=](PhoneInfo& p) { p.*field = Getprop(serial, name).trimmed(); };
    };
    auto disk = [&serial, &shape](const QString& path, QString& total, QString& available) {
        total.clear();
        available.clear();
        if (!path.isEmpty()) {
            AdbDiskSpaceOfPath(serial, path, shape.shell == ShellKind::toybox, total, available);
        }
    };
    const std::function<void(PhoneInfo&)> steps[] = {
        getprop(&PhoneInfo::strModel, "ro.product.model"),
        getprop(&PhoneInfo::strManufacturer, "ro.product.manufacturer"),
        getprop(&PhoneInfo::strCarrier, "ro.carrier"),
        getprop(&PhoneInfo::strBootloader, "ro.bootloader"),
        getprop(&PhoneInfo::strAndroidVersion, "ro.build.version.release"),
        getprop(&PhoneInfo::strSecurityPatch, "ro.build.version.security_patch"),
        getprop(&PhoneInfo::strBuildId, "ro.build.display.id"),
        [&](PhoneInfo& p) {
            p.strBuildDescription = Cut(Getprop(serial, "ro.build.description").trimmed());
        },
        getprop(&PhoneInfo::strFingerprint, "ro.build.fingerprint"),
        getprop(&PhoneInfo::strBaseband, "gsm.version.baseband"),
        [&](PhoneInfo& p) {
            p.strKernelVersion = Cut(
                Shell(serial, {QStringLiteral("cat"), QStringLiteral("/proc/version")}).trimmed());
        },
        [&](PhoneInfo& p) {
            p.strRooted = shape.Rooted() ? QStringLiteral("是") : QStringLiteral("否");
        },
        [&](PhoneInfo& p) {
            p.strRecoveryLog.clear();
            if (shape.cacheRecovery) {
                p.strRecoveryLog = Shell(
                    serial, {QStringLiteral("cat"), QStringLiteral("/cache/recovery/last_log")});
            }
        },
        [&](PhoneInfo& p) { disk(QStringLiteral("/data"), p.strDataTotal, p.strDataFree); },
        [&](PhoneInfo& p) { disk(shape.sdcardPath, p.strSdcardTotal, p.strSdcardFree); },
    };
    for (const auto& step : steps) {
        if (stopRequested && stopRequested()) {
            return;
        }
        step(info);
    }
}

}  // namespace

void ProbePhone(PhoneInfo& info, const std::function<bool()>& stopRequested) {
    const QString serial = info.strSerial;
    info.shape = ProbeShape(serial);
    if (!info.shape.OldStyle()) {
        ProbeToday(info, stopRequested);
        return;
    }
    auto getprop = [&serial](QString PhoneInfo::*field, const char* name) {
        return [=](PhoneInfo& p) { p.*field = Getprop(serial, name); };
    };
    const std::function<void(PhoneInfo&)> steps[] = {
        getprop(&PhoneInfo::strModel, "ro.product.model"),
        getprop(&PhoneInfo::strManufacturer, "ro.product.manufacturer"),
        getprop(&PhoneInfo::strCarrier, "ro.carrier"),
        getprop(&PhoneInfo::strBootloader, "ro.bootloader"),
        getprop(&PhoneInfo::strAndroidVersion, "ro.build.version.release"),
        [&](PhoneInfo& p) { p.strBuildDescription = Cut(Getprop(serial, "ro.build.description")); },
        getprop(&PhoneInfo::strFingerprint, "ro.build.fingerprint"),
        getprop(&PhoneInfo::strBaseband, "gsm.version.baseband"),
        [&](PhoneInfo& p) {
            p.strKernelVersion =
                Cut(Shell(serial, {QStringLiteral("cat"), QStringLiteral("/proc/version")}));
        },
        [&](PhoneInfo& p) {
            // Only a daemon with root rights may remount /system, so success means rooted.
            const QString remount =
                RunProcess(AdbToolPath(), {QStringLiteral("-s"), serial, QStringLiteral("remount")},
                           ScaledAdbLimit(kProbeLimit))
                    .trimmed();
            const bool rooted = remount.contains(QStringLiteral("succeeded"));
            p.strRooted = rooted ? QStringLiteral("是") : QStringLiteral("否");
            p.shape.su = rooted ? SuFlavour::adbdRoot : SuFlavour::none;
        },
        [&](PhoneInfo& p) {
            p.strRecoveryLog =
                Shell(serial, {QStringLiteral("cat"), QStringLiteral("/cache/recovery/last_log")});
        },
        [&](PhoneInfo& p) {
            p.strDataTotal.clear();
            p.strDataFree.clear();
            const char* found = FirstDiskSpace(serial, {"busybox df /data", "df /data"},
                                               p.strDataTotal, p.strDataFree);
            p.shape.busybox = found && QLatin1String(found).startsWith(QLatin1String("busybox"));
        },
        [&](PhoneInfo& p) {
            p.strSdcardTotal.clear();
            p.strSdcardFree.clear();
            const char* found = FirstDiskSpace(serial,
                                               {"busybox df /mnt/sdcard/", "df /mnt/sdcard/",
                                                "df /sdcard/", "busybox df /sdcard/"},
                                               p.strSdcardTotal, p.strSdcardFree);
            if (found) {
                p.shape.sdcardPath = QString::fromLatin1(found).section(QLatin1Char(' '), -1);
                p.shape.sdcardPath.chop(1);
            }
        },
    };
    for (const auto& step : steps) {
        if (stopRequested && stopRequested()) {
            return;
        }
        step(info);
    }
}

PhoneInfo SharedPhoneInfo::Snapshot() const {
    std::lock_guard guard(m_lock);
    return m_info;
}

void SharedPhoneInfo::PublishProbe(const PhoneInfo& probed) {
    std::lock_guard guard(m_lock);
    const CAndroidRaw shot = m_info.screenshot;
    const QString romPath = m_info.strRomPath;
    m_info = probed;
    m_info.screenshot = shot;
    m_info.strRomPath = romPath;
}

void SharedPhoneInfo::SetRomPath(const QString& path) {
    std::lock_guard guard(m_lock);
    m_info.strRomPath = path;
}

void SharedPhoneInfo::SetScreenshot(const CAndroidRaw& shot) {
    SetScreenshot(shot, QImage());
}

void SharedPhoneInfo::SetScreenshot(const CAndroidRaw& shot, const QImage& preview) {
    // The old pictures are released outside the lock.
    CAndroidRaw oldShot;
    QImage oldPreview;
    std::lock_guard guard(m_lock);
    oldShot = std::exchange(m_info.screenshot, shot);
    oldPreview = std::exchange(m_preview, preview);
}

QImage SharedPhoneInfo::ScreenPreview() const {
    std::lock_guard guard(m_lock);
    return m_preview;
}

CAndroidRaw SharedPhoneInfo::Screenshot() const {
    std::lock_guard guard(m_lock);
    return m_info.screenshot;
}

}  // namespace kf
