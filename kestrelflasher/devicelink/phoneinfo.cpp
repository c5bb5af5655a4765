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

void ProbePhone(PhoneInfo& info) {
    const QString& serial = info.strSerial;
    info.strModel = Getprop(serial, "ro.product.model");
    info.strManufacturer = Getprop(serial, "ro.product.manufacturer");
    info.strCarrier = Getprop(serial, "ro.carrier");
    info.strBootloader = Getprop(serial, "ro.bootloader");
    info.strAndroidVersion = Getprop(serial, "ro.build.version.release");
    info.strBuildDescription = Cut(Getprop(serial, "ro.build.description"));
    info.strFingerprint = Getprop(serial, "ro.build.fingerprint");
    info.strBaseband = Getprop(serial, "gsm.version.baseband");
    info.strKernelVersion =
        Cut(Shell(serial, {QStringLiteral("cat"), QStringLiteral("/proc/version")}));

    // Only a daemon with root rights may remount /system, so success means rooted.
    const QString remount =
        RunProcess(AdbToolPath(), {QStringLiteral("-s"), serial, QStringLiteral("remount")},
                   kProbeLimit)
            .trimmed();
    info.strRooted =
        remount.contains(QStringLiteral("succeeded")) ? QStringLiteral("是") : QStringLiteral("否");

    info.strRecoveryLog =
        Shell(serial, {QStringLiteral("cat"), QStringLiteral("/cache/recovery/last_log")});

    info.strDataTotal.clear();
    info.strDataFree.clear();
    FirstDiskSpace(serial, {"busybox df /data", "df /data"}, info.strDataTotal, info.strDataFree);

    info.strSdcardTotal.clear();
    info.strSdcardFree.clear();
    FirstDiskSpace(
        serial,
        {"busybox df /mnt/sdcard/", "df /mnt/sdcard/", "df /sdcard/", "busybox df /sdcard/"},
        info.strSdcardTotal, info.strSdcardFree);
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
