/*
 * Decides whether recovery installed a package by reading /cache/recovery/last_log over adb and
 * scanning its lines. ReadFlashVerdict gets the log through ReadRecoveryLog and returns Unreadable
 * or NoFreshLog before any parsing; only then does ParseFlashVerdict run. ParseFlashVerdict judges
 * only the part of the log from the package's first mention onward. The search string comes from
 * PackagePhonePath, so the copy target and the verdict must agree on it.
 */
#include "recovery/flashverdict.h"

#include "devicelink/util.h"

namespace kf {
namespace {

// Long logs of big installs take more than a quick query's second to come over.
constexpr int kLogReadLimitMs = 10000;
// At most eight distinct error lines are kept. Repeats are skipped, and lines after the eighth are
// dropped.
constexpr int kMaxErrorLines = 8;

// Turns CRLF into LF so that a log read over adb and a stored logBefore split and compare the same
// way.
QString WithLfLineEnds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

bool IsErrorLine(const QString& line) {
    return line.startsWith(QLatin1String("E:")) ||
           line.startsWith(QLatin1String("Installation aborted"));
}

}  // namespace

FlashVerdict ParseFlashVerdict(const QString& log, const QString& packagePhonePath) {
    QStringList lines = WithLfLineEnds(log).split(QLatin1Char('\n'));
    if (!packagePhonePath.isEmpty()) {
        qsizetype first = -1;
        for (qsizetype i = 0; i < lines.size() && first < 0; ++i) {
            if (lines[i].contains(packagePhonePath)) {
                first = i;
            }
        }
        if (first < 0) {
            // The script stopped before the install (a failed backup, say): recovery's errors
            // tell why.
            FlashVerdict verdict{FlashVerdict::NotInstalled, {}};
            for (const QString& raw : lines) {
                const QString line = raw.trimmed();
                if (IsErrorLine(line) && !verdict.errors.contains(line) &&
                    verdict.errors.size() < kMaxErrorLines) {
                    verdict.errors << line;
                }
            }
            return verdict;
        }
        lines = lines.mid(first);
    }
    FlashVerdict verdict{FlashVerdict::NotInstalled, {}};
    // A named package that was found counts as tried. A log that then ends with no completion line
    // is judged Failed, not NotInstalled.
    bool tried = !packagePhonePath.isEmpty();
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Each completion line sets the outcome back to Installed and clears earlier errors. Only
        // a later "Installation aborted" turns the outcome to Failed; other E: lines only add
        // errors.
        if (line.startsWith(QLatin1String("Install from sdcard complete"))) {
            verdict.outcome = FlashVerdict::Installed;
            verdict.errors.clear();
        } else if (IsErrorLine(line)) {
            // A later failure undoes an earlier success; errors before a success were noise.
            if (line.startsWith(QLatin1String("Installation aborted"))) {
                verdict.outcome = FlashVerdict::Failed;
            }
            if (!verdict.errors.contains(line) && verdict.errors.size() < kMaxErrorLines) {
                verdict.errors << line;
            }
        } else if (line.contains(QLatin1String("Installing"))) {
            tried = true;
        }
    }
    if (verdict.outcome == FlashVerdict::Installed) {
        verdict.errors.clear();
        return verdict;
    }
    // For example, "Installing update", "E:footer is wrong", "Installation aborted." gives Failed
    // with two errors. A completion line after them would give Installed with no errors.
    if (tried || verdict.outcome == FlashVerdict::Failed) {
        verdict.outcome = FlashVerdict::Failed;
        return verdict;
    }
    verdict.outcome = FlashVerdict::NotInstalled;
    return verdict;
}

std::optional<QString> ReadRecoveryLog(const QString& serial) {
    if (serial.isEmpty()) {
        return std::nullopt;
    }
    const QString output = WithLfLineEnds(
        AdbShell(serial, {QStringLiteral("cat"), QStringLiteral("/cache/recovery/last_log")},
                 kLogReadLimitMs));
    // Refusals are judged on the trimmed text: an adb error on the first line, or a single line
    // ending in the shell's missing-file or permission message. A multi-line log never counts as a
    // refusal.
    const QString text = output.trimmed();
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    // adb's own complaints (phone gone or offline) and the shell's (no log, no rights).
    const bool refused = firstLine.startsWith(QLatin1String("error:")) ||
                         firstLine.startsWith(QLatin1String("adb: error")) ||
                         (!text.contains(QLatin1Char('\n')) &&
                          (text.endsWith(QLatin1String("No such file or directory")) ||
                           text.endsWith(QLatin1String("Permission denied"))));
    if (text.isEmpty() || refused) {
        return std::nullopt;
    }
    return output;
}

FlashVerdict ReadFlashVerdict(const QString& serial, const QString& packagePhonePath,
                              const QString& logBefore) {
    const std::optional<QString> log = ReadRecoveryLog(serial);
    if (!log) {
        return {FlashVerdict::Unreadable, {}};
    }
    // If the log is unchanged from before the flash, recovery has not written a new one yet.
    if (!logBefore.isEmpty() && log->trimmed() == WithLfLineEnds(logBefore).trimmed()) {
        return {FlashVerdict::NoFreshLog, {}};
    }
    return ParseFlashVerdict(*log, packagePhonePath);
}

QString PackagePhonePath(const QString& localPath) {
    return QStringLiteral("/sdcard/KestrelFlasher/%1").arg(FileNameFromPath(localPath));
}

}  // namespace kf
