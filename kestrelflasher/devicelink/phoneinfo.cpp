#include "devicelink/phoneinfo.h"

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
bool FirstDiskSpace(const QString& serial, std::initializer_list<const char*> commands,
                    QString& total, QString& available) {
    for (const char* command : commands) {
        QStringList sizes;
        if (AdbDiskSpace(serial, QLatin1String(command), sizes)) {
            total = sizes.value(0);
            available = sizes.value(1);
            return true;
        }
    }
    return false;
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
    };
    return texts;
}

void ClearPhoneInfo(PhoneInfo& info) {
    info.nState = phoneAbsent;
    for (const PhoneInfoText& text : PhoneInfoTexts()) {
        (info.*text.member).clear();
    }
}

void ProbePhone(PhoneInfo& info, const std::function<bool()>& stopRequested) {
    const QString serial = info.strSerial;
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
            p.strRooted = remount.contains(QStringLiteral("succeeded")) ? QStringLiteral("是")
                                                                        : QStringLiteral("否");
        },
        [&](PhoneInfo& p) {
            p.strRecoveryLog =
                Shell(serial, {QStringLiteral("cat"), QStringLiteral("/cache/recovery/last_log")});
        },
        [&](PhoneInfo& p) {
            p.strDataTotal.clear();
            p.strDataFree.clear();
            FirstDiskSpace(serial, {"busybox df /data", "df /data"}, p.strDataTotal, p.strDataFree);
        },
        [&](PhoneInfo& p) {
            p.strSdcardTotal.clear();
            p.strSdcardFree.clear();
            FirstDiskSpace(serial,
                           {"busybox df /mnt/sdcard/", "df /mnt/sdcard/", "df /sdcard/",
                            "busybox df /sdcard/"},
                           p.strSdcardTotal, p.strSdcardFree);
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
    std::lock_guard guard(m_lock);
    m_info.screenshot = shot;
}

CAndroidRaw SharedPhoneInfo::Screenshot() const {
    std::lock_guard guard(m_lock);
    return m_info.screenshot;
}

}  // namespace kf
