/*
 * Decides whether a flash, backup or restore job can start, before anything is copied to the phone
 * or it reboots. CheckBeforeCopy first runs local checks of the package and the backup name. Then
 * it asks the phone over adb about root for /cache/recovery, the updater-script's property checks,
 * the package metadata, card space and the restore folder. The script checks and the metadata are
 * judged through one shared PhoneProperties cache. The first problem found is returned as a
 * PreCopyResult, and a pass carries the script checks that could not be judged.
 * PreCopyResult::Text words any result in English or Chinese for the window.
 */
#include "recovery/precopycheck.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "devicelink/util.h"
#include "parsers/dfoutput.h"
#include "parsers/edifychecks.h"
#include "recovery/adbfailure.h"
#include "recovery/packagemetadata.h"
#include "recovery/recoveryadb.h"
#include "recovery/script/printwriter.h"
#include "recovery/twrp/twrpbackups.h"

namespace kf {
namespace {

// Room the card keeps beyond the package itself (the script, recovery's own files).
constexpr qint64 kSpareKb = 1024;

// Every phone question here runs under CheckShell's check limit. The result is adb's raw text,
// which the callers judge.
QString Shell(const QString& serial, const QStringList& words) {
    return CheckShell(serial, words);
}

// Any output containing error: is taken as adb's own failure rather than the phone's reply,
// wherever in the text it appears.
bool AdbComplained(const QString& output) {
    return output.contains(QLatin1String("error:"));
}

// The detail defaults to empty. The caller fills the other fields when the problem needs them.
PreCopyResult Refuse(PreCopyProblem problem, const QString& detail = {}) {
    PreCopyResult r;
    r.problem = problem;
    r.detail = detail;
    return r;
}

// Total and free kilobytes of the mount holding a path, from df in any of its forms; false
// when neither df nor busybox df gave figures.
bool DiskSpace(const QString& serial, const QString& path, qint64* total, qint64* free) {
    // busybox df is asked only when plain df gave nothing ParseDfOfPath could read, and the first
    // one that parses wins.
    for (const QStringList& df : {QStringList{QStringLiteral("df")},
                                  QStringList{QStringLiteral("busybox"), QStringLiteral("df")}}) {
        if (const std::optional<parsers::DfMount> mount =
                parsers::ParseDfOfPath(Shell(serial, df + QStringList{path}))) {
            *total = mount->totalKb;
            *free = mount->availableKb;
            return true;
        }
    }
    return false;
}

qint64 UsedKb(const QString& serial, const QString& path) {
    qint64 total = 0;
    qint64 free = 0;
    // Used space is total minus available, clamped at zero. For example, total 500000 and free
    // 120000 give 380000. A mount df cannot read counts as 0 kB.
    return DiskSpace(serial, path, &total, &free) ? std::max<qint64>(0, total - free) : 0;
}

PreCopyResult CheckPackage(const PreCopyRequest& request) {
    PreCopyResult r;
    // When CheckRomPackage finds a problem, the result keeps it in package with detail left empty,
    // which is the branch Text reads first.
    r.package = CheckRomPackage(request.romPath);
    if (r.package != RomPackageProblem::None) {
        r.problem = PreCopyProblem::BadPackage;
        return r;
    }
    // A name the script cannot carry refuses only a non-sideload flash, since a sideloaded
    // package's name never enters a script.
    if (const QString why = ScriptNameProblem(FileNameFromPath(request.romPath));
        !request.sideload && !why.isEmpty()) {
        return Refuse(PreCopyProblem::BadPackage, why);
    }
    return r;
}

// A failed check that compares only these two properties, and only by equality, is reported as a
// wrong model instead of a generic check failure.
bool IsDeviceProperty(const QString& property) {
    return property == QLatin1String("ro.product.device") ||
           property == QLatin1String("ro.build.product");
}

// The phone's properties, each read once for the whole check; nothing for one the phone did
// not answer, which then decides nothing.
class PhoneProperties {
public:
    explicit PhoneProperties(const QString& serial) : m_serial(serial) {}
    // A failed read is cached too, as nothing, so a property the phone would not give is never
    // asked a second time.
    std::optional<QString> operator()(const QString& property) {
        if (const auto it = m_values.find(property); it != m_values.end()) {
            return it->second;
        }
        const QString said = Shell(m_serial, {QStringLiteral("getprop"), property});
        std::optional<QString> value;
        // An answer containing error: counts as no answer, and an unanswered property decides
        // nothing.
        if (!AdbComplained(said)) {
            value = said.trimmed();
        }
        // Stored before returning, so Refusals and the model fields reuse the value read while the
        // check was evaluated, with no further adb call.
        m_values[property] = value;
        return value;
    }

private:
    QString m_serial;
    std::map<QString, std::optional<QString>> m_values;
};

// What a failed check of the package asked of each property, with the phone's value.
QList<RefusedProperty> Refusals(const EdifyCheck& check, PhoneProperties& props) {
    // Groups the comparisons by property in first-seen order, reading each phone value once and
    // keeping each comparison only once. For example, device == a, device == b and bootloader != x
    // give two entries: device wanting a and b, and bootloader wanting not x.
    QList<RefusedProperty> refusals;
    for (const PropertyComparison& c : check.comparisons) {
        auto it = std::find_if(refusals.begin(), refusals.end(),
                               [&c](const RefusedProperty& r) { return r.property == c.property; });
        if (it == refusals.end()) {
            // An unanswered property is stored as empty, which RefusalLines shows as empty.
            refusals.append({c.property, {}, props(c.property).value_or(QString())});
            it = refusals.end() - 1;
        }
        if (!it->wanted.contains(c)) {
            it->wanted << c;
        }
    }
    return refusals;
}

// The updater-script's checks, judged on the phone's properties: recovery would run them only
// after the wipes the user chose.
PreCopyResult JudgeScriptChecks(const QList<EdifyCheck>& checks, PhoneProperties& props) {
    PreCopyResult ok;
    for (const EdifyCheck& check : checks) {
        // std::ref hands over the cache itself, so values read during evaluation stay cached for
        // Refusals and for the later checks.
        switch (EvaluateEdifyCheck(check, std::ref(props))) {
            case CheckOutcome::Holds:
                break;
            case CheckOutcome::Unknown:
                // An unjudgeable check does not stop the loop. It rides along on the pass so the
                // window can show it.
                ok.unjudgedChecks << check.text;
                break;
            // The first failing check ends the whole judgement, and later checks are not
            // evaluated.
            case CheckOutcome::Fails: {
                PreCopyResult r = Refuse(PreCopyProblem::PackageCheckFails, check.text);
                r.refused = Refusals(check, props);
                // Every comparison must be an equality on a device property. A single comparison
                // on, say, ro.bootloader keeps this PackageCheckFails. The non-empty test stops a
                // check with no comparisons from counting, since all_of is true on an empty range.
                const bool onlyModel =
                    !r.refused.isEmpty() &&
                    std::all_of(check.comparisons.begin(), check.comparisons.end(),
                                [](const PropertyComparison& c) {
                                    return IsDeviceProperty(c.property) &&
                                           c.op == PropertyComparison::Equal;
                                });
                if (onlyModel) {
                    r.problem = PreCopyProblem::WrongModel;
                    for (const PropertyComparison& c : check.comparisons) {
                        // Duplicate model values are listed once, in the script's order.
                        if (!r.packageModels.contains(c.value)) {
                            r.packageModels << c.value;
                        }
                    }
                    // The phone's model is taken from ro.product.device, falling back to
                    // ro.build.product when that is empty or unanswered.
                    const QString device = props(QStringLiteral("ro.product.device")).value_or("");
                    r.phoneModel = device.isEmpty()
                                       ? props(QStringLiteral("ro.build.product")).value_or("")
                                       : device;
                }
                return r;
            }
        }
    }
    return ok;
}

// Splits on | or , and drops blank items, so "a| b,,c" gives a, b and c. An empty value gives an
// empty list, which disables the test that uses it.
QStringList MetadataList(const QString& value) {
    QStringList items;
    for (const QString& item : value.split(QRegularExpression(QStringLiteral("[|,]")))) {
        if (!item.trimmed().isEmpty()) {
            items << item.trimmed();
        }
    }
    return items;
}

// An OTA package's metadata names the devices and, for an incremental one, the build it
// applies to; recovery refuses anything else, and an older build than the phone's.
PreCopyResult JudgeMetadata(const PackageMetadata& meta, PhoneProperties& props) {
    const QStringList devices = MetadataList(meta.preDevice);
    // Each test below decides only when the package names something and the phone answered. A
    // missing property lets the package through.
    if (const auto device = props(QStringLiteral("ro.product.device"));
        !devices.isEmpty() && device && !devices.contains(*device)) {
        PreCopyResult r = Refuse(PreCopyProblem::WrongModel);
        r.packageModels = devices;
        r.phoneModel = *device;
        return r;
    }
    const QStringList builds = MetadataList(meta.preBuild);
    if (const auto fingerprint = props(QStringLiteral("ro.build.fingerprint"));
        !builds.isEmpty() && fingerprint && !builds.contains(*fingerprint)) {
        PreCopyResult r = Refuse(PreCopyProblem::WrongBuild);
        // One refused entry lists every accepted source fingerprint as an equality, so the text
        // reads "A or B".
        r.refused.append({QStringLiteral("ro.build.fingerprint"), {}, *fingerprint});
        for (const QString& b : builds) {
            r.refused.last().wanted
                << PropertyComparison{r.refused.last().property, PropertyComparison::Equal, b};
        }
        return r;
    }
    if (const auto incremental = props(QStringLiteral("ro.build.version.incremental"));
        !meta.preBuildIncremental.isEmpty() && incremental &&
        *incremental != meta.preBuildIncremental) {
        PreCopyResult r = Refuse(PreCopyProblem::WrongBuild);
        r.refused.append({QStringLiteral("ro.build.version.incremental"),
                          {{QStringLiteral("ro.build.version.incremental"),
                            PropertyComparison::Equal, meta.preBuildIncremental}},
                          *incremental});
        return r;
    }
    bool packageOk = false;
    bool phoneOk = false;
    // Both timestamps must parse as integers, and a non-number on either side skips the test. For
    // example, a package at 100 on a phone at 200 is refused unless ota-downgrade is set, while
    // equal values pass.
    const qlonglong packageTime = meta.postTimestamp.toLongLong(&packageOk);
    const auto phoneDate = props(QStringLiteral("ro.build.date.utc"));
    const qlonglong phoneTime = phoneDate ? phoneDate->toLongLong(&phoneOk) : 0;
    if (!meta.downgrade && packageOk && phoneOk && packageTime < phoneTime) {
        PreCopyResult r = Refuse(PreCopyProblem::Downgrade);
        // Recorded as BeforeNumber on the package's timestamp, so RefusalLines words it as "not
        // above" that value.
        r.refused.append({QStringLiteral("ro.build.date.utc"),
                          {{QStringLiteral("ro.build.date.utc"), PropertyComparison::BeforeNumber,
                            meta.postTimestamp}},
                          *phoneDate});
        return r;
    }
    // A default result, whose problem None makes Ok() true.
    return {};
}

QString Listed(const QStringList& items, bool chinese) {
    return items.join(chinese ? QStringLiteral(" 或 ") : QStringLiteral(" or "));
}

// "ro.bootloader 为 A 或 B，这部手机的是 C" for each property a failed check asked about.
QString RefusalLines(const QList<RefusedProperty>& refused, bool chinese) {
    QStringList lines;
    for (const RefusedProperty& r : refused) {
        QStringList equal;
        QStringList other;
        // Equalities are collected apart and later put first, joined with "or". The other
        // comparisons follow, comma-separated. For example, == A, == B and != C give "A or B, not
        // C".
        for (const PropertyComparison& c : r.wanted) {
            switch (c.op) {
                case PropertyComparison::Equal:
                    equal << c.value;
                    break;
                case PropertyComparison::NotEqual:
                    other << (chinese ? QStringLiteral("不为 %1") : QStringLiteral("not %1"))
                                 .arg(c.value);
                    break;
                case PropertyComparison::AfterNumber:
                    other << (chinese ? QStringLiteral("大于 %1") : QStringLiteral("above %1"))
                                 .arg(c.value);
                    break;
                case PropertyComparison::BeforeNumber:
                    other << (chinese ? QStringLiteral("不大于 %1")
                                      : QStringLiteral("not above %1"))
                                 .arg(c.value);
                    break;
            }
        }
        if (!equal.isEmpty()) {
            other.prepend((chinese ? QStringLiteral("为 %1") : QStringLiteral("%1"))
                              .arg(Listed(equal, chinese)));
        }
        // An empty phone value is spelled out so the line never ends on nothing.
        const QString phone = r.phoneValue.isEmpty()
                                  ? (chinese ? QStringLiteral("（空）") : QStringLiteral("empty"))
                                  : r.phoneValue;
        lines << (chinese ? QStringLiteral("%1 要求%2，这部手机的是 %3")
                          : QStringLiteral("%1 must be %2, this phone's is %3"))
                     .arg(r.property,
                          other.join(chinese ? QStringLiteral("、") : QStringLiteral(", ")), phone);
    }
    return lines.join(chinese ? QStringLiteral("；") : QStringLiteral("; "));
}

}  // namespace

PreCopyResult CheckBeforeCopy(const PreCopyRequest& request) {
    const QString& serial = request.serial;
    QList<EdifyCheck> checks;
    std::optional<PackageMetadata> metadata;
    // Only a flash reads the package. Backup and restore leave the checks empty and the metadata
    // absent, so the judging below passes for them.
    if (request.task == RecoveryTask::Flash) {
        if (PreCopyResult r = CheckPackage(request); !r.Ok()) {
            return r;
        }
        checks = ParseEdifyChecks(ReadUpdaterScript(request.romPath));
        metadata = ReadPackageMetadata(request.romPath);
    }
    if (request.task == RecoveryTask::Restore) {
        // A bad backup name is refused locally as NoSuchBackup, before any phone is asked.
        if (!BackupNameProblem(request.backupName).isEmpty()) {
            return Refuse(PreCopyProblem::NoSuchBackup, request.backupName);
        }
    }
    // Local problems are reported even with no phone connected. Everything after this point runs
    // adb.
    if (serial.isEmpty()) {
        return Refuse(PreCopyProblem::NoPhone);
    }

    // The script goes to /cache/recovery, which only root may open. TWRP's goes there through
    // su, which the shell's own look cannot stand for; placing it checks that it arrived.
    if (!request.sideload && !request.twrp) {
        const QString cache =
            Shell(serial, {QStringLiteral("ls"), QStringLiteral("/cache/recovery")});
        // adb's own failure is tested first. Only then is the phone shell's Permission denied read
        // as a missing root.
        if (AdbComplained(cache)) {
            return Refuse(PreCopyProblem::NoAnswer, DescribeAdbFailure(cache));
        }
        if (cache.contains(QLatin1String("Permission denied"))) {
            return Refuse(PreCopyProblem::NotRooted);
        }
    }

    // One cache serves both judgements. The script checks go first, so a script refusal is what
    // the user sees even when the metadata would also refuse.
    PhoneProperties props(serial);
    const PreCopyResult judged = JudgeScriptChecks(checks, props);
    if (!judged.Ok()) {
        return judged;
    }
    if (metadata) {
        if (PreCopyResult r = JudgeMetadata(*metadata, props); !r.Ok()) {
            return r;
        }
    }
    // From here on a pass carries the checks that could not be judged, for the window.
    const QStringList unjudged = judged.unjudgedChecks;
    // Each pass after this point copies the unjudged checks into a fresh result.
    auto pass = [&unjudged]() {
        PreCopyResult r;
        r.unjudgedChecks = unjudged;
        return r;
    };

    // A sideload needs neither card nor script, so it passes before the card is looked at.
    if (request.sideload) {
        return pass();
    }
    const QString card = Shell(serial, {QStringLiteral("ls"), QStringLiteral("/sdcard/")});
    if (AdbComplained(card)) {
        return Refuse(PreCopyProblem::NoAnswer, DescribeAdbFailure(card));
    }
    // A missing /sdcard and an unreadable one are both reported as no card.
    if (card.contains(QLatin1String("No such file or directory")) ||
        card.contains(QLatin1String("Permission denied"))) {
        return Refuse(PreCopyProblem::NoSdCard);
    }
    qint64 cardTotal = 0;
    qint64 cardFree = 0;
    // Without figures from df the copy itself finds out; a guess must not refuse a phone.
    if (DiskSpace(serial, QStringLiteral("/sdcard/"), &cardTotal, &cardFree)) {
        if (request.task == RecoveryTask::Flash) {
            // Rounds the file size up to whole kilobytes, so 1025 bytes give 2 kB. With kSpareKb
            // added, the card then needs 1026 kB free.
            const qint64 packageKb = (QFileInfo(request.romPath).size() + 1023) / 1024;
            if (cardFree < packageKb + kSpareKb) {
                PreCopyResult r = Refuse(PreCopyProblem::NoRoomForPackage);
                r.neededKb = packageKb + kSpareKb;
                r.availableKb = cardFree;
                return r;
            }
            // Only the package is taken off, not the spare, so a flash that backs up first needs
            // room for the package plus the whole backup.
            cardFree -= packageKb;
        }
        if (request.task == RecoveryTask::Backup || request.backupFirst) {
            // The backup's size is estimated as the used space on /system plus /data. A mount df
            // cannot read adds 0.
            const qint64 backupKb =
                UsedKb(serial, QStringLiteral("/system")) + UsedKb(serial, QStringLiteral("/data"));
            if (cardFree < backupKb) {
                PreCopyResult r = Refuse(PreCopyProblem::NoRoomForBackup);
                r.neededKb = backupKb;
                r.availableKb = cardFree;
                return r;
            }
        }
    }

    if (request.task == RecoveryTask::Restore) {
        // A TWRP restore looks under TWRP's per-serial backup folder. Other restores use
        // BackupPhonePath.
        const QString folder = request.twrp ? TwrpBackupFolder(request.twrpSerial) +
                                                  QLatin1Char('/') + request.backupName
                                            : BackupPhonePath(request.backupName);
        const QString listing =
            Shell(serial, {QStringLiteral("ls"), QuoteForPhoneShell(folder + u'/')});
        if (AdbComplained(listing)) {
            return Refuse(PreCopyProblem::NoAnswer, DescribeAdbFailure(listing));
        }
        if (listing.contains(QLatin1String("Permission denied"))) {
            return Refuse(PreCopyProblem::BackupUnreadable, listing.trimmed());
        }
        if (listing.contains(QLatin1String("No such file or directory"))) {
            return Refuse(PreCopyProblem::NoSuchBackup, request.backupName);
        }
        // TWRP backups pass without the nandroid.md5 test.
        if (request.twrp) {
            return pass();
        }
        bool sums = false;
        // Needs an exact nandroid.md5 entry on some line of the listing. A name that only contains
        // it does not count.
        for (const QString& line : listing.split(QLatin1Char('\n'))) {
            sums = sums || line.trimmed() == QLatin1String("nandroid.md5");
        }
        if (!sums) {
            return Refuse(PreCopyProblem::BackupWithoutChecksums, request.backupName);
        }
    }
    return pass();
}

QString PreCopyResult::Text(bool chinese) const {
    // Sizes print as whole megabytes with no decimals, so 1600 kB becomes 2 MB.
    const QString mb = QString::number(double(neededKb) / 1024.0, 'f', 0);
    const QString freeMb = QString::number(double(availableKb) / 1024.0, 'f', 0);
    switch (problem) {
        case PreCopyProblem::None:
            return {};
        case PreCopyProblem::NoPhone:
            return chinese ? QStringLiteral("没有连接手机")
                           : QStringLiteral("no phone is connected");
        case PreCopyProblem::NoAnswer:
            return chinese ? QStringLiteral("手机没有回应检查：%1").arg(detail)
                           : QStringLiteral("the phone did not answer the check: %1").arg(detail);
        case PreCopyProblem::NotRooted:
            return chinese ? QStringLiteral(
                                 "手机没有Root：刷机脚本无法写入/cache/recovery，"
                                 "这部手机无法完成此操作")
                           : QStringLiteral(
                                 "the phone is not rooted: the recovery script cannot "
                                 "be written to /cache/recovery, so this job cannot "
                                 "work on this phone");
        case PreCopyProblem::NoSdCard:
            return chinese ? QStringLiteral("手机没有可写的SD卡：请插入SD卡后再试")
                           : QStringLiteral(
                                 "the phone has no writable SD card; insert one and "
                                 "try again");
        case PreCopyProblem::NoRoomForPackage:
            return chinese ? QStringLiteral("SD卡空间不足：需要%1 MB，只剩%2 MB").arg(mb, freeMb)
                           : QStringLiteral(
                                 "the SD card is too full: the package needs %1 MB, %2 MB "
                                 "are free")
                                 .arg(mb, freeMb);
        case PreCopyProblem::NoRoomForBackup:
            return chinese ? QStringLiteral(
                                 "SD卡空间不足以备份：/system和/data约%1 MB，"
                                 "只剩%2 MB")
                                 .arg(mb, freeMb)
                           : QStringLiteral(
                                 "the SD card is too full for a backup: /system and "
                                 "/data hold about %1 MB, %2 MB are free")
                                 .arg(mb, freeMb);
        case PreCopyProblem::BadPackage:
            // BadPackage comes from one of two sources: a package problem, or a name reason held
            // in detail.
            return package != RomPackageProblem::None ? RomPackageProblemText(package, chinese)
                   : chinese ? QStringLiteral("刷机包的文件名不能用：%1").arg(detail)
                             : QStringLiteral("the package's name cannot be used: %1").arg(detail);
        case PreCopyProblem::WrongModel:
            return chinese ? QStringLiteral("这个刷机包是给%1的，这部手机是%2")
                                 .arg(packageModels.join(QStringLiteral("、")), phoneModel)
                           : QStringLiteral("the package is made for %1, this phone is %2")
                                 .arg(packageModels.join(QStringLiteral(", ")), phoneModel);
        case PreCopyProblem::PackageCheckFails:
            return chinese ? QStringLiteral("刷机包自带的检查不接受这部手机：%1")
                                 .arg(RefusalLines(refused, true))
                           : QStringLiteral("the package's own check refuses this phone: %1")
                                 .arg(RefusalLines(refused, false));
        case PreCopyProblem::WrongBuild:
            return chinese ? QStringLiteral("这个增量刷机包只能装在另一个版本上：%1")
                                 .arg(RefusalLines(refused, true))
                           : QStringLiteral("this incremental package applies to another build: %1")
                                 .arg(RefusalLines(refused, false));
        case PreCopyProblem::Downgrade:
            return chinese ? QStringLiteral("这个刷机包比手机现有的系统旧，恢复模式会拒绝降级：%1")
                                 .arg(RefusalLines(refused, true))
                           : QStringLiteral(
                                 "the package is older than the phone's build, a "
                                 "downgrade that recovery refuses: %1")
                                 .arg(RefusalLines(refused, false));
        case PreCopyProblem::NoSuchBackup:
            return chinese ? QStringLiteral("手机上没有名为“%1”的备份").arg(detail)
                           : QStringLiteral("the phone has no backup named \"%1\"").arg(detail);
        case PreCopyProblem::BackupUnreadable:
            return chinese ? QStringLiteral("无法读取手机上的备份：%1").arg(detail)
                           : QStringLiteral("cannot list the phone's backups: %1").arg(detail);
        case PreCopyProblem::BackupWithoutChecksums:
            return chinese ? QStringLiteral("备份“%1”不完整：缺少nandroid.md5").arg(detail)
                           : QStringLiteral(
                                 "the backup \"%1\" is incomplete: its folder holds no "
                                 "nandroid.md5")
                                 .arg(detail);
    }
    // Reached only for a value outside the enum's cases.
    return {};
}

}  // namespace kf
