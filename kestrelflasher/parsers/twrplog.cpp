/*
 * Decides from a TWRP log whether one install, backup or restore worked. ParseTwrpVerdict cuts off
 * what the log held before the job and splits the rest into lines with text. It then walks forward
 * from the last start of the action, and the first success or failure line it meets decides. When
 * neither comes, a "Done processing script file" line means failure and its absence means the log
 * is unfinished.
 */
#include "parsers/twrplog.h"

#include <QRegularExpression>

#include <algorithm>

namespace kf {
namespace {

const QString kScriptDone = QStringLiteral("Done processing script file");

QStringList Lines(const QString& text) {
    // CRLF, CR and LF all end a line, and blank lines are dropped, so indexes into the result
    // count only lines with text.
    return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
}

// Lines that say what went wrong: TWRP's "E:" lines and its error texts.
QStringList FailureLines(const QStringList& lines) {
    // These lines are only shown with a verdict; the outcome itself is decided by the stricter
    // patterns in ParseTwrpVerdict.
    static const QRegularExpression failure(
        QStringLiteral(R"(^E:|ERROR|^Error |\bFailed\b|\bfailed\b|^Unable to )"));
    QStringList shown;
    for (const QString& line : lines) {
        if (failure.match(line).hasMatch()) {
            shown << line.trimmed();
        }
    }
    return shown;
}

TwrpVerdict Verdict(RecoveryOutcome outcome, const QString& reason, QStringList lines = {}) {
    return {outcome, reason, std::move(lines)};
}

}  // namespace

TwrpVerdict ParseTwrpVerdict(const QString& log, const QString& baseline, TwrpAction action,
                             const QString& subject) {
    // Equal logs, two empty ones included, mean nothing new was written.
    if (log == baseline) {
        return Verdict(RecoveryOutcome::NotRun, QStringLiteral("TWRP has not run the script yet"));
    }
    // A non-empty log that is a proper prefix of the baseline was read short, so nothing can be
    // judged from it.
    if (!log.isEmpty() && baseline.startsWith(log)) {
        return Verdict(RecoveryOutcome::Unknown,
                       QStringLiteral("the log read is shorter than the one from before"));
    }
    // With baseline "A\nB\n" and log "A\nB\nC\n", only "C\n" is judged; a log that does not start
    // with the baseline, or an empty baseline, keeps the whole log.
    const QString fresh =
        !baseline.isEmpty() && log.startsWith(baseline) ? log.mid(baseline.size()) : log;
    const QStringList lines = Lines(fresh);

    QString start;
    QString success;
    switch (action) {
        case TwrpAction::Install:
            // The subject goes in verbatim, so it must be the package path exactly as TWRP prints
            // it; an empty subject looks for ''.
            start = QStringLiteral("Installing zip file '%1'").arg(subject);
            success = QStringLiteral("Updater process ended with RC=0");
            break;
        case TwrpAction::Backup:
            start = QStringLiteral("[BACKUP STARTED]");
            success = QStringLiteral("[BACKUP COMPLETED IN");
            break;
        case TwrpAction::Restore:
            start = QStringLiteral("[RESTORE STARTED]");
            success = QStringLiteral("[RESTORE COMPLETED IN");
            break;
    }
    qsizetype from = -1;
    // Scans from the end and stops at the first hit, so from is the last start and earlier runs of
    // the same action are ignored.
    for (qsizetype i = lines.size() - 1; i >= 0 && from < 0; --i) {
        if (lines[i].contains(start)) {
            from = i;
        }
    }
    // Looks at every new line, not only the section, and matches the end of the trimmed line.
    const bool scriptDone = std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.trimmed().endsWith(kScriptDone);
    });
    if (from < 0) {
        // An earlier line of the script failed, so TWRP never got to this action.
        if (scriptDone) {
            return Verdict(RecoveryOutcome::Failed,
                           QStringLiteral("TWRP ended the script without starting this step"),
                           FailureLines(lines));
        }
        return Verdict(RecoveryOutcome::Unknown,
                       QStringLiteral("the log ends before TWRP started this step"));
    }
    const QStringList section = lines.mid(from);
    // Only TWRP's own result lines decide: a working TWRP prints "E:" and "Failed to unmount"
    // lines on its way (optional partitions, busy mounts).
    static const QRegularExpression installFailed(QStringLiteral(
        R"(process ended with (ERROR: (-?\d+)|signal)|^E?:?Error (installing|flashing) zip|)"
        R"(Zip signature verification failed|^Unable to locate zip file)"));
    static const QRegularExpression installDone(
        QStringLiteral(R"(Updater process ended with RC=0|script succeeded: result was)"));
    static const QRegularExpression otherFailed(
        QStringLiteral(R"(^Backup Failed|process ended with (ERROR|signal)|Digest failed to match|)"
                       R"(MD5 failed to match|^E:Unable to locate backup folder|)"
                       R"(Unable to use OpenRecoveryScript to restore)"));
    // Lines are taken in order and the first verdict line wins, so a failure printed after a
    // success line never counts.
    for (const QString& line : section) {
        if (action == TwrpAction::Install ? installDone.match(line).hasMatch()
                                          : line.contains(success)) {
            return Verdict(RecoveryOutcome::Done, QStringLiteral("TWRP reports success"));
        }
        const bool failed = action == TwrpAction::Install ? installFailed.match(line).hasMatch()
                                                          : otherFailed.match(line).hasMatch();
        if (failed) {
            return Verdict(RecoveryOutcome::Failed,
                           action == TwrpAction::Install
                               ? QStringLiteral("TWRP could not install the package")
                           : action == TwrpAction::Backup ? QStringLiteral("TWRP's backup failed")
                                                          : QStringLiteral("TWRP's restore failed"),
                           FailureLines(section));
        }
    }
    // The script ended with neither a success line nor a failure line after the start, so the step
    // cannot have succeeded.
    if (scriptDone) {
        return Verdict(RecoveryOutcome::Failed,
                       QStringLiteral("TWRP ended the script without reporting success"),
                       FailureLines(section));
    }
    return Verdict(RecoveryOutcome::Unknown,
                   QStringLiteral("the log ends before TWRP finished this step"));
}

}  // namespace kf
