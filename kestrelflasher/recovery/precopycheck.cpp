#include "recovery/precopycheck.h"

#include <QFileInfo>

#include "devicelink/util.h"
#include "parsers/dfoutput.h"
#include "recovery/adbfailure.h"
#include "recovery/deviceasserts.h"
#include "recovery/printwriter.h"
#include "recovery/twrpbackups.h"

namespace kf {
namespace {

// Room the card keeps beyond the package itself (the script, recovery's own files).
constexpr qint64 kSpareKb = 1024;

QString Shell(const QString& serial, const QStringList& words) {
    return AdbShell(serial, words, kShortAdbLimit);
}

bool AdbComplained(const QString& output) {
    return output.contains(QLatin1String("error:"));
}

PreCopyResult Refuse(PreCopyProblem problem, const QString& detail = {}) {
    PreCopyResult r;
    r.problem = problem;
    r.detail = detail;
    return r;
}

// Total and free kilobytes of the mount holding a path, from df in any of its forms; false
// when neither df nor busybox df gave figures.
bool DiskSpace(const QString& serial, const QString& path, qint64* total, qint64* free) {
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
    return DiskSpace(serial, path, &total, &free) ? std::max<qint64>(0, total - free) : 0;
}

PreCopyResult CheckPackage(const PreCopyRequest& request) {
    PreCopyResult r;
    r.package = CheckRomPackage(request.romPath);
    if (r.package != RomPackageProblem::None) {
        r.problem = PreCopyProblem::BadPackage;
        return r;
    }
    if (const QString why = ScriptNameProblem(FileNameFromPath(request.romPath));
        !request.sideload && !why.isEmpty()) {
        return Refuse(PreCopyProblem::BadPackage, why);
    }
    return r;
}

}  // namespace

PreCopyResult CheckBeforeCopy(const PreCopyRequest& request) {
    const QString& serial = request.serial;
    QList<DeviceAssert> asserts;
    if (request.task == RecoveryTask::Flash) {
        if (PreCopyResult r = CheckPackage(request); !r.Ok()) {
            return r;
        }
        asserts = ParseDeviceAsserts(ReadUpdaterScript(request.romPath));
    }
    if (request.task == RecoveryTask::Restore) {
        if (!BackupNameProblem(request.backupName).isEmpty()) {
            return Refuse(PreCopyProblem::NoSuchBackup, request.backupName);
        }
    }
    if (serial.isEmpty()) {
        return Refuse(PreCopyProblem::NoPhone);
    }

    // The script goes to /cache/recovery, which only root may open. TWRP's goes there through
    // su, which the shell's own look cannot stand for; placing it checks that it arrived.
    if (!request.sideload && !request.twrp) {
        const QString cache =
            Shell(serial, {QStringLiteral("ls"), QStringLiteral("/cache/recovery")});
        if (AdbComplained(cache)) {
            return Refuse(PreCopyProblem::NoAnswer, DescribeAdbFailure(cache));
        }
        if (cache.contains(QLatin1String("Permission denied"))) {
            return Refuse(PreCopyProblem::NotRooted);
        }
    }

    if (!asserts.isEmpty()) {
        const QString device =
            Shell(serial, {QStringLiteral("getprop"), QStringLiteral("ro.product.device")})
                .trimmed();
        const QString product =
            Shell(serial, {QStringLiteral("getprop"), QStringLiteral("ro.build.product")})
                .trimmed();
        if (!DeviceAssertsAccept(asserts, device, product)) {
            PreCopyResult r = Refuse(PreCopyProblem::WrongModel);
            r.packageModels = AssertedModels(asserts);
            r.phoneModel = device.isEmpty() ? product : device;
            return r;
        }
    }

    if (request.sideload) {
        return {};
    }
    const QString card = Shell(serial, {QStringLiteral("ls"), QStringLiteral("/sdcard/")});
    if (AdbComplained(card)) {
        return Refuse(PreCopyProblem::NoAnswer, DescribeAdbFailure(card));
    }
    if (card.contains(QLatin1String("No such file or directory")) ||
        card.contains(QLatin1String("Permission denied"))) {
        return Refuse(PreCopyProblem::NoSdCard);
    }
    qint64 cardTotal = 0;
    qint64 cardFree = 0;
    // Without figures from df the copy itself finds out; a guess must not refuse a phone.
    if (DiskSpace(serial, QStringLiteral("/sdcard/"), &cardTotal, &cardFree)) {
        if (request.task == RecoveryTask::Flash) {
            const qint64 packageKb = (QFileInfo(request.romPath).size() + 1023) / 1024;
            if (cardFree < packageKb + kSpareKb) {
                PreCopyResult r = Refuse(PreCopyProblem::NoRoomForPackage);
                r.neededKb = packageKb + kSpareKb;
                r.availableKb = cardFree;
                return r;
            }
            cardFree -= packageKb;
        }
        if (request.task == RecoveryTask::Backup || request.backupFirst) {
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
        if (request.twrp) {
            return {};
        }
        bool sums = false;
        for (const QString& line : listing.split(QLatin1Char('\n'))) {
            sums = sums || line.trimmed() == QLatin1String("nandroid.md5");
        }
        if (!sums) {
            return Refuse(PreCopyProblem::BackupWithoutChecksums, request.backupName);
        }
    }
    return {};
}

QString PreCopyResult::Text(bool chinese) const {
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
            return package != RomPackageProblem::None ? RomPackageProblemText(package, chinese)
                   : chinese ? QStringLiteral("刷机包的文件名不能用：%1").arg(detail)
                             : QStringLiteral("the package's name cannot be used: %1").arg(detail);
        case PreCopyProblem::WrongModel:
            return chinese ? QStringLiteral("这个刷机包是给%1的，这部手机是%2")
                                 .arg(packageModels.join(QStringLiteral("、")), phoneModel)
                           : QStringLiteral("the package is made for %1, this phone is %2")
                                 .arg(packageModels.join(QStringLiteral(", ")), phoneModel);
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
    return {};
}

}  // namespace kf
