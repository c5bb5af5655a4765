/*
 * Judges from a recovery log whether one flash, backup or restore finished. When the new log
 * begins with the old one, the old part is cut off so only fresh lines are read. The run is taken
 * to start at the last line naming the subject that is not itself a reason line. The last success
 * or abort line after that point decides the verdict. On failure, up to eight distinct reason
 * lines are collected, from the run if it holds any, otherwise from all fresh lines.
 */
#include "parsers/recoverylog.h"

namespace kf {
namespace {

constexpr int kMaxErrorLines = 8;

bool IsReasonLine(const QString& line) {
    return line.startsWith(QLatin1String("E:")) ||
           line.startsWith(QLatin1String("assert failed")) ||
           line.startsWith(QLatin1String("Installation aborted"));
}

QLatin1String SuccessLine(RecoveryTask task) {
    switch (task) {
        case RecoveryTask::Flash:
            return QLatin1String("Install from sdcard complete");
        case RecoveryTask::Backup:
            return QLatin1String("Backup complete!");
        case RecoveryTask::Restore:
            return QLatin1String("Restore complete!");
    }
    return QLatin1String("");
}

void AddReasons(const QStringList& lines, QStringList& errors) {
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Duplicates are skipped, and the cap keeps the first eight reasons in log order.
        if (IsReasonLine(line) && !errors.contains(line) && errors.size() < kMaxErrorLines) {
            errors << line;
        }
    }
}

}  // namespace

QString WithLfLineEnds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

RecoveryLogVerdict ParseRecoveryVerdict(RecoveryTask task, const QString& log,
                                        const QString& before, const QString& subject) {
    const QString now = WithLfLineEnds(log);
    const QString old = WithLfLineEnds(before);
    QString fresh = now;
    if (!old.trimmed().isEmpty()) {
        // A log unchanged except for blanks means the task never ran.
        if (now.trimmed() == old.trimmed()) {
            return {RecoveryLogVerdict::NotRun, {}};
        }
        if (now.startsWith(old)) {
            fresh = now.mid(old.size());
        }
    }
    if (fresh.trimmed().isEmpty()) {
        return {RecoveryLogVerdict::NotRun, {}};
    }
    const QStringList lines = fresh.split(QLatin1Char('\n'));
    qsizetype last = -1;
    // Recovery's own complaints name the file too; the run starts at the line that is not one.
    for (qsizetype i = lines.size() - 1; i >= 0 && last < 0 && !subject.isEmpty(); --i) {
        if (lines[i].contains(subject) && !IsReasonLine(lines[i].trimmed())) {
            last = i;
        }
    }
    RecoveryLogVerdict verdict{RecoveryLogVerdict::Failed, {}};
    if (last < 0) {
        // Recovery ran but stopped before it reached this package or backup.
        AddReasons(lines, verdict.errors);
        return verdict;
    }
    bool done = false;
    for (const QString& raw : lines.mid(last)) {
        const QString line = raw.trimmed();
        // An abort line after a success line resets done, so whichever of the two comes last
        // decides.
        if (line.startsWith(SuccessLine(task))) {
            done = true;
        } else if (line.startsWith(QLatin1String("Installation aborted"))) {
            done = false;
        }
    }
    if (done) {
        return {RecoveryLogVerdict::Succeeded, {}};
    }
    AddReasons(lines.mid(last), verdict.errors);
    if (verdict.errors.isEmpty()) {
        AddReasons(lines, verdict.errors);
    }
    return verdict;
}

}  // namespace kf
