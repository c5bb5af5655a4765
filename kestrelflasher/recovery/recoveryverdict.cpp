/*
 * Reads recovery's last_log from the phone over adb and turns it into a verdict and a message for
 * a person. ReadRecoveryLog fetches the log and tells apart a missing log, an adb complaint and a
 * read that broke off. ReadRecoveryVerdict reads the log again after recovery and hands the new
 * text and the earlier baseline to ParseRecoveryVerdict, then maps that outcome onto
 * RecoveryVerdict. RecoveryVerdictText words any verdict in English or Chinese, with the outcome
 * line first and any reasons after it.
 */
#include "recovery/recoveryverdict.h"

#include <QRegularExpression>

#include "devicelink/adbclient.h"

namespace kf {
namespace {

// Long logs of big installs take more than a quick query's second to come over.
constexpr adb::Limit kLogRead{30000, 0};
const QString kLogPath = QStringLiteral("/cache/recovery/last_log");

// Lines that adb itself prints when it cannot reach the phone or run the command; only the
// answer's first line is tested against these.
bool IsAdbComplaint(const QString& line) {
    return line.startsWith(QLatin1String("error:")) || line.startsWith(QLatin1String("adb: error"));
}

// adb's word that the read broke off: it may follow the last bytes on the same line.
bool EndsWithAdbBreak(const QString& line) {
    // Anchored at the end only, so a complaint glued onto the log's last bytes still matches, as
    // in "Install complete.error: closed"; the "adb: " prefix is optional.
    static const QRegularExpression broken(QStringLiteral(
        R"((?:adb: )?error: (?:closed|device offline|device '[^']*' not found|no devices.*|)"
        R"(protocol fault.*|adb gave no answer within .*|stopped)$)"));
    return broken.match(line).hasMatch();
}

}  // namespace

RecoveryLog ReadRecoveryLog(const QString& serial) {
    // Without a serial nothing is read, and the log counts as not whole.
    if (serial.isEmpty()) {
        return {};
    }
    // At most two reads: only a read that ended in an adb break is tried again, while a missing
    // file, a complaint or a refused read returns at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Line ends are made LF first, so splitting on '\n' also works for CRLF output.
        const QString output = WithLfLineEnds(
            adb::Shell(serial, {QStringLiteral("cat"), kLogPath}, false, kLogRead).Text());
        // The trimmed text is used only for the tests below; a whole read returns the untrimmed
        // output.
        const QString text = output.trimmed();
        const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
        const QString lastLine = text.section(QLatin1Char('\n'), -1);
        // The missing-file and permission tests require a one-line answer, so a real log whose
        // last line happens to end in those words is not taken for cat's complaint.
        const bool oneLine = !text.contains(QLatin1Char('\n'));
        if (oneLine && text.endsWith(QLatin1String("No such file or directory"))) {
            // No log yet is a state of its own: whatever recovery writes next is new.
            return {true, QString()};
        }
        // Not worth a retry: adb could not run the command, or cat was refused.
        if (IsAdbComplaint(firstLine) ||
            (oneLine && text.endsWith(QLatin1String("Permission denied")))) {
            return {};
        }
        // adb's complaint (time limit, phone dropping) lands after what came over.
        if (!EndsWithAdbBreak(lastLine)) {
            return {true, output};
        }
    }
    // Both reads broke off.
    return {};
}

RecoveryVerdict ReadRecoveryVerdict(RecoveryTask task, const QString& serial,
                                    const RecoveryLog& before, const QString& subject) {
    const RecoveryLog now = ReadRecoveryLog(serial);
    // A second read that is not whole cannot be judged: Unreadable, with no reasons.
    if (!now.whole) {
        return {RecoveryVerdict::Unreadable, {}};
    }
    const RecoveryLogVerdict read =
        ParseRecoveryVerdict(task, now.text, before.whole ? before.text : QString(), subject);
    // The cast below depends on these three values matching; the assertion stops the build if
    // either enum is reordered.
    static_assert(int(RecoveryLogVerdict::Succeeded) == int(RecoveryVerdict::Succeeded) &&
                  int(RecoveryLogVerdict::Failed) == int(RecoveryVerdict::Failed) &&
                  int(RecoveryLogVerdict::NotRun) == int(RecoveryVerdict::NotRun));
    // errorsChinese and backupBytes keep their defaults on this path.
    return {RecoveryVerdict::Outcome(read.outcome), read.errors};
}

QStringList RecoveryVerdictText(RecoveryTask task, const RecoveryVerdict& verdict, bool chinese) {
    const char* what = nullptr;
    const char* chineseWhat = nullptr;
    switch (task) {
        case RecoveryTask::Flash:
            what = "the flash";
            chineseWhat = "刷机";
            break;
        case RecoveryTask::Backup:
            what = "the backup";
            chineseWhat = "备份";
            break;
        case RecoveryTask::Restore:
            what = "the restore";
            chineseWhat = "还原";
            break;
    }
    const QString job = chinese ? QString::fromUtf8(chineseWhat) : QLatin1String(what);
    // The Chinese reasons are used only when there are some; otherwise errors is shown, in Chinese
    // mode too, since recovery's own lines stay as written.
    const QStringList& reasons =
        chinese && !verdict.errorsChinese.isEmpty() ? verdict.errorsChinese : verdict.errors;
    QStringList text;
    switch (verdict.outcome) {
        case RecoveryVerdict::Succeeded:
            text << (chinese ? QStringLiteral("%1成功：恢复模式已完成").arg(job)
                             : QStringLiteral("recovery completed %1").arg(job));
            text << reasons;
            break;
        case RecoveryVerdict::Failed:
            text << (chinese ? QStringLiteral("%1失败：恢复模式报告了错误").arg(job)
                             : QStringLiteral("recovery failed %1").arg(job));
            text << reasons;
            break;
        // NotRun, NotBack and Stopped show their outcome line alone, without reasons.
        case RecoveryVerdict::NotRun:
            text << (chinese ? QStringLiteral("恢复模式没有运行：手机回来时没有新的恢复日志")
                             : QStringLiteral("recovery has not run: the phone came back without "
                                              "a new recovery log"));
            break;
        case RecoveryVerdict::Unreadable:
            // When reasons were supplied they stand in for the generic not-rooted guess below.
            if (!reasons.isEmpty()) {
                text << (chinese ? QStringLiteral("结果未知") : QStringLiteral("unknown"));
                text << reasons;
                break;
            }
            text << (chinese ? QStringLiteral("结果未知：无法完整读取恢复日志（手机没有Root？）")
                             : QStringLiteral("unknown: the log could not be read (not rooted?)"));
            break;
        case RecoveryVerdict::NotBack:
            text << (chinese ? QStringLiteral("结果未知：手机长时间没有从恢复模式回来，请查看手机")
                             : QStringLiteral("unknown: the phone did not come back from recovery "
                                              "in time; look at the phone"));
            break;
        case RecoveryVerdict::Stopped:
            text << (chinese ? QStringLiteral("结果未知：不再等待手机回来")
                             : QStringLiteral("unknown: stopped waiting for the phone"));
            break;
    }
    return text;
}

}  // namespace kf
