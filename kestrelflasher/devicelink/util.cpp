#include "devicelink/util.h"

#include <QMap>
#include <QRegularExpression>
#include <atomic>
#include <cmath>

#include "parsers/adbdevices.h"
#include "parsers/adbprogress.h"
#include "platform/knownfolders.h"
#include "platform/processrunner.h"
#include "platform/trace.h"

namespace kf {
namespace {

double InitialLimitScale() {
    bool ok = false;
    const double factor = qEnvironmentVariable("KF_ADB_LIMIT_SCALE").toDouble(&ok);
    return ok && factor > 0 ? factor : 1.0;
}

std::atomic<double> g_limitScale{InitialLimitScale()};

QString RunAdb(const QStringList& arguments, int timeoutMs) {
    const int limit = ScaledAdbLimit(timeoutMs);
    RunOutcome outcome = RunOutcome::Exited;
    QString output = RunProcess(AdbToolPath(), arguments, limit, &outcome);
    // Said the way adb says its own errors, so that every reader of the text sees a failure.
    if (outcome == RunOutcome::TimedOut) {
        Trace(QStringLiteral("adb %1: no answer within %2 ms")
                  .arg(arguments.join(u' '), QString::number(limit)));
        output += QStringLiteral("\nerror: adb gave no answer within %1 s\n").arg(limit / 1000.0);
    } else if (outcome == RunOutcome::Stopped) {
        output += QStringLiteral("\nerror: stopped\n");
    }
    return output;
}

QStringList PhoneArgs(const QString& serial, const QStringList& rest) {
    return QStringList{QStringLiteral("-s"), serial} + rest;
}

const QString kAppFolder = QStringLiteral("/sdcard/KestrelFlasher/");

}  // namespace

double AdbLimitScale() {
    return g_limitScale.load();
}

void SetAdbLimitScale(double factor) {
    g_limitScale = factor > 0 ? factor : 1.0;
}

int ScaledAdbLimit(int ms) {
    return ms < 0 ? kInfinite : int(ms * AdbLimitScale());
}

QString AdbDevices() {
    const QString output = RunAdb({QStringLiteral("devices")}, kLongAdbLimit);
    Trace(output);
    return output;
}

QString AdbRebootRecovery(const QString& serial) {
    return RunAdb(PhoneArgs(serial, {QStringLiteral("reboot"), QStringLiteral("recovery")}),
                  kLongAdbLimit);
}

void AdbMakeAppFolder(const QString& serial) {
    AdbShell(serial, {QStringLiteral("mkdir"), kAppFolder}, kLongAdbLimit);
}

QString AdbPushToAppFolder(const QString& serial, const QString& localPath) {
    AdbMakeAppFolder(serial);
    // push takes paths, not shell text: they go as they are.
    return RunAdb(PhoneArgs(serial, {QStringLiteral("push"), localPath,
                                     kAppFolder + FileNameFromPath(localPath)}),
                  kInfinite);
}

QString AdbPushToRecoveryCache(const QString& serial, const QString& localPath) {
    return RunAdb(
        PhoneArgs(serial, {QStringLiteral("push"), localPath, QStringLiteral("/cache/recovery/")}),
        kInfinite);
}

QString AdbPull(const QString& serial, const QString& phonePath, const QString& localPath) {
    return RunAdb(PhoneArgs(serial, {QStringLiteral("pull"), phonePath, localPath}), kPullLimit);
}

QString AdbListLong(const QString& serial, const QString& phonePath) {
    return AdbShell(serial,
                    {QStringLiteral("ls"), QStringLiteral("-l"), QuoteForPhoneShell(phonePath)},
                    kShortAdbLimit);
}

bool AdbListBackups(const QString& serial, QStringList& backups, QString* error) {
    return ParseBackupListing(AdbShell(serial,
                                       {QStringLiteral("ls"), QStringLiteral("-l"),
                                        QStringLiteral("/sdcard/clockworkmod/backup")},
                                       kShortAdbLimit),
                              backups, error);
}

bool ParseBackupListing(const QString& output, QStringList& backups, QString* error) {
    backups.clear();
    if (error) {
        error->clear();
    }
    // Only an entry line of a folder names a backup: adb's and the phone's complaints ("error:
    // device offline", "opendir failed, Permission denied") never have that shape. Toolbox dates
    // read 2011-06-01 14:03, busybox dates Jun  1 14:03 (or the year for old files).
    static const QRegularExpression entry(QStringLiteral(R"(^([-dlcbps])[-rwxsStT]{9}\S*\s)"));
    static const QRegularExpression folderName(QStringLiteral(
        R"(^d\S*\s.*?(?:\d{4}-\d\d-\d\d\s+\d\d:\d\d|[A-Z][a-z]{2}\s+\d{1,2}\s+(?:\d\d:\d\d|\d{4}))\s(.+)$)"));
    static const QRegularExpression total(QStringLiteral(R"(^total\s+\d+$)"));
    QString complaint;
    bool listed = false;
    for (const QString& raw : output.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || total.match(line).hasMatch()) {
            continue;
        }
        if (!entry.match(line).hasMatch()) {
            complaint = line;
            continue;
        }
        listed = true;
        const QRegularExpressionMatch folder = folderName.match(line);
        if (folder.hasMatch() && !folder.captured(1).trimmed().isEmpty()) {
            backups << folder.captured(1).trimmed();
        }
    }
    if (listed) {
        return true;
    }
    // No backup folder means no backups; any other complaint says why nothing could be listed.
    if (error && !output.contains(QStringLiteral("No such file or directory"))) {
        *error = complaint;
    }
    return complaint.isEmpty();
}

bool AdbDiskSpace(const QString& serial, const QString& dfCommand, QStringList& sizes) {
    const QString output =
        AdbShell(serial, dfCommand.split(QLatin1Char(' '), Qt::SkipEmptyParts), kShortAdbLimit);
    Trace(output);

    static const QString patternA = QStringLiteral(
        R"(\s(\d+)([a-zA-Z])[,\s][,\sa-zA-Z]*?\d+[a-zA-Z][,\s][,\sa-zA-Z]*?(\d+)([a-zA-Z])\s)");
    static const QString patternB =
        QStringLiteral(R"(\s(\d+)[,\s][,\sa-zA-Z]*?\d+[,\s][,\sa-zA-Z].*?(\d+)\s)");
    MatchList matches;
    if (RegexFindAll(output, patternA, matches)) {
        sizes << matches[0][1] << matches[0][3];
        return true;
    }
    if (RegexFindAll(output, patternB, matches)) {
        sizes << matches[0][1] << matches[0][2];
        return true;
    }
    return false;
}

bool AdbDiskSpaceOfPath(const QString& serial, const QString& phonePath, bool toybox,
                        QString& totalKb, QString& availableKb) {
    // toybox: kilobytes, else its human sizes; toolbox takes no option.
    const QStringList options =
        toybox ? QStringList{QStringLiteral("-k"), QStringLiteral("-h")} : QStringList{QString()};
    QString output;
    for (const QString& option : options) {
        QStringList words{QStringLiteral("df")};
        if (!option.isEmpty()) {
            words << option;
        }
        output = AdbShell(serial, words << QuoteForPhoneShell(phonePath), kShortAdbLimit);
        Trace(output);
        if (ParseDfTable(output, totalKb, availableKb)) {
            return true;
        }
    }
    // The one-line form of toolbox's df.
    static const QRegularExpression oneLine(
        QStringLiteral(R"(:\s*(\d+)K total,\s*\d+K used,\s*(\d+)K available)"));
    const QRegularExpressionMatch m = oneLine.match(output);
    if (!m.hasMatch()) {
        return false;
    }
    totalKb = m.captured(1);
    availableKb = m.captured(2);
    return true;
}

double HumanSizeKilobytes(const QString& text) {
    static const QRegularExpression size(QStringLiteral(R"(^(\d+(?:\.\d+)?)([BKMGTP]?)$)"));
    const QRegularExpressionMatch m = size.match(text.trimmed());
    if (!m.hasMatch()) {
        return -1;
    }
    const int power = QStringLiteral("BKMGTP").indexOf(m.captured(2));
    // A bare number is in bytes for toybox, as is "B".
    return m.captured(1).toDouble() * std::pow(1024.0, power < 0 ? 0 : power) / 1024.0;
}

bool ParseDfTable(const QString& output, QString& totalKb, QString& availableKb) {
    const QStringList lines =
        output.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("Filesystem"))) {
            header = i;
        }
    }
    if (header < 0 || header + 1 >= lines.size()) {
        return false;
    }
    const QStringList names =
        lines[header].split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    // A long device name may stand on a line of its own: join the rest of the table.
    QStringList fields =
        lines.mid(header + 1)
            .join(QLatin1Char(' '))
            .split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    auto number = [](const QString& text, bool human) {
        if (!human) {
            bool ok = false;
            const qint64 value = text.toLongLong(&ok);
            return ok && value >= 0 ? double(value) : -1.0;
        }
        return HumanSizeKilobytes(text);
    };
    double total = -1;
    double available = -1;
    if (names.contains(QLatin1String("1K-blocks")) && fields.size() >= 6) {
        fields = fields.mid(fields.size() - 6);  // the last mount of the table
        total = number(fields[1], false);
        available = number(fields[3], false);
    } else if (names.contains(QLatin1String("Avail")) && fields.size() >= 6) {
        fields = fields.mid(fields.size() - 6);
        total = number(fields[1], true);
        available = number(fields[3], true);
    } else if (names.contains(QLatin1String("Blksize")) && fields.size() >= 5) {
        fields = fields.mid(fields.size() - 5);  // mount, size, used, free, block size
        total = number(fields[1], true);
        available = number(fields[3], true);
    }
    if (total < 0 || available < 0) {
        return false;
    }
    totalKb = QString::number(qint64(std::llround(total)));
    availableKb = QString::number(qint64(std::llround(available)));
    return true;
}

QString AdbShell(const QString& serial, const QStringList& words, int timeoutMs) {
    return RunAdb(PhoneArgs(serial, QStringList{QStringLiteral("shell")} + words), timeoutMs);
}

bool AdbTransferCompleted(const QString& output) {
    return parsers::ParseTransferOutput(output).Completed();
}

QString AdbRemoveFile(const QString& serial, const QString& phonePath) {
    return AdbShell(serial, {QStringLiteral("rm"), QuoteForPhoneShell(phonePath)}, kLongAdbLimit);
}

bool AdbSaysPhoneGone(const QString& output) {
    static const QRegularExpression gone(QStringLiteral(
        R"(error: .*(device offline|device '[^']*' not found|no devices/emulators found|)"
        R"(device unauthorized|insufficient permissions))"));
    return gone.match(output).hasMatch();
}

QList<ListedPhone> ParseDeviceList(const QString& devicesOutput) {
    QList<ListedPhone> phones;
    for (const parsers::ListedDevice& d : parsers::ParseAdbDevices(devicesOutput)) {
        phones.append({d.serial, d.state});
    }
    return phones;
}

PhoneReadiness ReadinessOfListing(const QString& devicesOutput) {
    const QList<ListedPhone> phones = ParseDeviceList(devicesOutput);
    if (phones.isEmpty()) {
        return readinessNoPhone;
    }
    QStringList ready;
    if (ParseDeviceSerials(devicesOutput, ready) && ready.size() > 1) {
        return readinessSeveral;
    }
    const QString& state = phones.first().state;
    static const QMap<QString, PhoneReadiness> named{
        {QStringLiteral("unauthorized"), readinessUnauthorized},
        {QStringLiteral("offline"), readinessOffline},
        {QStringLiteral("recovery"), readinessRecovery},
        {QStringLiteral("sideload"), readinessSideload},
        {QStringLiteral("rescue"), readinessRescue},
        {QStringLiteral("bootloader"), readinessBootloader},
    };
    if (named.contains(state)) {
        return named.value(state);
    }
    if (state.startsWith(QLatin1String("no permissions"))) {
        return readinessNoPermissions;
    }
    return readinessNoPhone;
}

QString AbsentConnectionText(PhoneReadiness readiness) {
    switch (readiness) {
        case readinessUnauthorized:
            return QStringLiteral("请在手机上允许USB调试");
        case readinessNoPermissions:
            return QStringLiteral("没有权限访问手机");
        case readinessOffline:
            return QStringLiteral("手机离线，正在等待");
        case readinessRecovery:
            return QStringLiteral("手机处于恢复模式");
        case readinessSideload:
            return QStringLiteral("手机处于侧载模式");
        case readinessRescue:
            return QStringLiteral("手机处于救援模式");
        case readinessBootloader:
            return QStringLiteral("手机处于引导模式");
        case readinessSeveral:
            return QStringLiteral("连接了多部手机，请只保留一部");
        case readinessNoPhone:
            break;
    }
    return QStringLiteral("未连接设备");
}

bool ParseDeviceSerials(const QString& devicesOutput, QStringList& serials) {
    bool found = false;
    for (const parsers::ListedDevice& d : parsers::ParseAdbDevices(devicesOutput)) {
        if (d.state == QLatin1String("device")) {
            serials << d.serial;
            found = true;
        }
    }
    return found;
}

bool RegexFindAll(const QString& text, const QString& pattern, MatchList& matches) {
    // ANYCRLF: ^ and $ treat CR, LF and CR LF as line ends, never splitting a CR LF pair.
    const QRegularExpression re(QStringLiteral("(*ANYCRLF)") + pattern,
                                QRegularExpression::MultilineOption);
    if (!re.isValid()) {
        return false;
    }
    bool found = false;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QStringList groups;
        for (int i = 0; i <= re.captureCount(); ++i) {
            groups << m.captured(i);
        }
        matches << groups;
        found = true;
    }
    return found;
}

QString FileNameFromPath(const QString& path) {
    // Only '/' separates folders here; a backslash is part of a file name.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? path : path.mid(cut + 1);
}

void SplitText(const QString& text, const QString& separator, QStringList& pieces) {
    pieces.clear();
    if (separator.isEmpty()) {
        pieces << text;
        return;
    }
    pieces = text.split(separator, Qt::KeepEmptyParts);
}

QString FormatKilobytes(double kilobytes) {
    if (kilobytes > 1048576.0) {
        return QString::asprintf("%.2lf GB", kilobytes / 1048576.0);
    }
    if (kilobytes > 1024.0) {
        return QString::asprintf("%.2lf MB", kilobytes / 1024.0);
    }
    return {};
}

double KilobytesFromText(const QString& text) {
    static const QRegularExpression leading(QStringLiteral(R"(^\s*([+-]?(\d+\.?\d*|\.\d+)))"));
    const auto m = leading.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

QString FormatKilobytesText(const QString& text) {
    return FormatKilobytes(KilobytesFromText(text));
}

QString QuoteForPhoneShell(const QString& word) {
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace kf
