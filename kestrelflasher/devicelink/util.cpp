/*
 * Runs the adb program and reads what it prints. Every time limit passes through a process-wide
 * scale factor, taken from KF_ADB_LIMIT_SCALE and changeable at run time. RunAdb appends adb-style
 * error lines when a run times out or is stopped. The listing readers turn `adb devices` output
 * into serials, phone states and a readiness value with its message. The text helpers cover regex
 * matching, splitting, kilobyte formatting and quoting for the phone's shell.
 */
#include "devicelink/util.h"

#include <QMap>
#include <QRegularExpression>
#include <atomic>

#include "parsers/adbdevices.h"
#include "parsers/adbprogress.h"
#include "parsers/lsoutput.h"
#include "platform/knownfolders.h"
#include "platform/processrunner.h"
#include "platform/trace.h"

namespace kf {
namespace {

// For example, "2.5" gives 2.5. An unset or unparsable variable, "0", or any negative value gives
// 1.0.
double InitialLimitScale() {
    bool ok = false;
    const double factor = qEnvironmentVariable("KF_ADB_LIMIT_SCALE").toDouble(&ok);
    return ok && factor > 0 ? factor : 1.0;
}

// The factor is atomic, so SetAdbLimitScale and the readers may run on different threads.
std::atomic<double> g_limitScale{InitialLimitScale()};

QString RunAdb(const QStringList& arguments, int timeoutMs) {
    const int limit = ScaledAdbLimit(timeoutMs);
    RunOutcome outcome = RunOutcome::Exited;
    QString output = RunProcess(AdbToolPath(), arguments, limit, &outcome);
    // Said the way adb says its own errors, so that every reader of the text sees a failure.
    if (outcome == RunOutcome::TimedOut) {
        Trace(QStringLiteral("adb %1: no answer within %2 ms")
                  .arg(arguments.join(u' '), QString::number(limit)));
        // The limit is shown in seconds; a 5000 ms limit reads "within 5 s".
        output += QStringLiteral("\nerror: adb gave no answer within %1 s\n").arg(limit / 1000.0);
    } else if (outcome == RunOutcome::Stopped) {
        output += QStringLiteral("\nerror: stopped\n");
    }
    return output;
}

QStringList PhoneArgs(const QString& serial, const QStringList& rest) {
    return QStringList{QStringLiteral("-s"), serial} + rest;
}

}  // namespace

double AdbLimitScale() {
    return g_limitScale.load();
}

void SetAdbLimitScale(double factor) {
    g_limitScale = factor > 0 ? factor : 1.0;
}

// A negative limit means no limit. Otherwise the value is truncated, so 3000 ms with a factor of
// 1.5 gives 4500.
int ScaledAdbLimit(int ms) {
    return ms < 0 ? kInfinite : int(ms * AdbLimitScale());
}

QString AdbDevices() {
    const QString output = RunAdb({QStringLiteral("devices")}, kLongAdbLimit);
    Trace(output);
    return output;
}

// Any parsed entry makes the listing a success, even when none of the entries is a folder. With no
// entries, success depends on whether LsComplaint finds a complaint.
bool ParseBackupListing(const QString& output, QStringList& backups, QString* error) {
    backups.clear();
    if (error) {
        error->clear();
    }
    // Only an entry of a folder names a backup: adb's and the phone's complaints ("error:
    // device offline", "opendir failed, Permission denied") are no entries.
    const QList<parsers::LsEntry> entries = parsers::ParseLsLong(output);
    for (const parsers::LsEntry& entry : entries) {
        if (entry.type == u'd') {
            backups << entry.name;
        }
    }
    if (!entries.isEmpty()) {
        return true;
    }
    const QString complaint = parsers::LsComplaint(output);
    // No backup folder means no backups; any other complaint says why nothing could be listed.
    if (error && !output.contains(QStringLiteral("No such file or directory"))) {
        *error = complaint;
    }
    return complaint.isEmpty();
}

QString AdbShell(const QString& serial, const QStringList& words, int timeoutMs) {
    return RunAdb(PhoneArgs(serial, QStringList{QStringLiteral("shell")} + words), timeoutMs);
}

bool AdbTransferCompleted(const QString& output) {
    return parsers::ParseTransferOutput(output).Completed();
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

// Two or more phones in state "device" count as several. Otherwise the first listed phone's state
// decides: "unauthorized" maps to readinessUnauthorized, and any state not named here, including a
// single "device", ends in readinessNoPhone.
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

QString AbsentConnectionText(PhoneReadiness readiness, bool chinese) {
    // The language is chosen per call. Each English text is Latin-1, and each Chinese text is
    // UTF-16.
    const auto say = [chinese](const char16_t* zh, const char* en) {
        return chinese ? QString::fromUtf16(zh) : QString::fromLatin1(en);
    };
    switch (readiness) {
        case readinessUnauthorized:
            return say(u"请在手机上允许USB调试", "Allow USB debugging on the phone");
        case readinessNoPermissions:
            return say(u"没有权限访问手机", "No permission to use the phone");
        case readinessOffline:
            return say(u"手机离线，正在等待", "Phone offline, waiting");
        case readinessRecovery:
            return say(u"手机处于恢复模式", "Phone is in recovery");
        case readinessSideload:
            return say(u"手机处于侧载模式", "Phone is in sideload mode");
        case readinessRescue:
            return say(u"手机处于救援模式", "Phone is in rescue mode");
        case readinessBootloader:
            return say(u"手机处于Bootloader模式", "Phone is in its bootloader");
        case readinessSeveral:
            return say(u"连接了多部手机，请只保留一部", "Several phones: keep only one");
        case readinessNoPhone:
            break;
    }
    return say(u"未连接设备", "No phone connected");
}

// Only phones in state "device" are taken. Serials are appended to the list, which is not cleared
// first.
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

// Each match appends one list, holding group 0 (the whole match) followed by every capture group,
// with an empty string for a group that did not take part. An invalid pattern returns false and
// leaves matches as they were.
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
    // For example, "a/b\\c.zip" gives "b\\c.zip", and a path with no '/' is returned whole.
    return cut < 0 ? path : path.mid(cut + 1);
}

void SplitText(const QString& text, const QString& separator, QStringList& pieces) {
    pieces.clear();
    if (separator.isEmpty()) {
        pieces << text;
        return;
    }
    // Empty parts are kept. For example, "a,,b" split on "," gives three pieces, the middle one
    // empty.
    pieces = text.split(separator, Qt::KeepEmptyParts);
}

// The input is in kilobytes. For example, 2097152 gives "2.00 GB" and 2048 gives "2.00 MB", while
// exactly 1048576 still reads "1024.00 MB". Anything of 1024 or less gives an empty string.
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
    // Only a leading number is read. For example, "  12345 kB" gives 12345 and "abc" gives 0.
    static const QRegularExpression leading(QStringLiteral(R"(^\s*([+-]?(\d+\.?\d*|\.\d+)))"));
    const auto m = leading.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

QString FormatKilobytesText(const QString& text) {
    return FormatKilobytes(KilobytesFromText(text));
}

// The word is wrapped in single quotes, and each ' inside becomes '\''. For example, it's becomes
// 'it'\''s', which the phone's shell reads back as one word.
QString QuoteForPhoneShell(const QString& word) {
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace kf
