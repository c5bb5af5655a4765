/*
 * Turns the text a fastboot client printed into values the rest of the program can use. Every
 * parser first cuts the output into lines with Lines, then reads those lines on its own; nothing
 * is shared between calls except constant patterns. Variable listings become a name-to-value map
 * or one named answer, and sizes become numbers or -1. A run's outcome comes from its FAILED and
 * error lines, and a device list becomes serial and state pairs.
 */
#include "parsers/fastbootvars.h"

#include <QRegularExpression>
#include <QStringList>

namespace kf {
namespace {

// Variables whose name carries one argument: "partition-size:system: 0x1000" names
// partition-size of system.
bool TakesArgument(const QString& name) {
    // The map key keeps the argument, so for these names the line is split at the second colon,
    // not the first.
    static const QStringList kWithArgument{
        QStringLiteral("partition-size"),   QStringLiteral("partition-type"),
        QStringLiteral("has-slot"),         QStringLiteral("is-logical"),
        QStringLiteral("slot-retry-count"), QStringLiteral("slot-unbootable"),
        QStringLiteral("slot-successful"),
    };
    return kWithArgument.contains(name);
}

// CR becomes LF, so a CR LF ending yields an empty line that SkipEmptyParts drops, and a bare CR
// also ends a line.
QStringList Lines(const QString& output) {
    QString text = output;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

FastbootVars ParseGetvarAll(const QString& output) {
    static const QString kPrefix = QStringLiteral("(bootloader) ");
    FastbootVars vars;
    for (const QString& line : Lines(output)) {
        if (!line.startsWith(kPrefix)) {
            continue;
        }
        const QString entry = line.mid(kPrefix.size());
        qsizetype colon = entry.indexOf(QLatin1Char(':'));
        // Skips lines with no colon, and lines that start with one, which would give an empty
        // name.
        if (colon <= 0) {
            continue;
        }
        // For "partition-size:system: 0x1000" the first colon at 14 is passed over and the one at
        // 21 splits it, giving key "partition-size:system" and value "0x1000"; without a second
        // colon the line is skipped.
        if (TakesArgument(entry.left(colon))) {
            const qsizetype second = entry.indexOf(QLatin1Char(':'), colon + 1);
            if (second < 0) {
                continue;
            }
            colon = second;
        }
        // A name seen twice keeps its last value.
        vars.insert(entry.left(colon).trimmed(), entry.mid(colon + 1).trimmed());
    }
    return vars;
}

std::optional<QString> ParseGetvarAnswer(const QString& output, const QString& name) {
    const QString head = name + QLatin1Char(':');
    for (const QString& line : Lines(output)) {
        // The first line starting with the exact name and a colon wins, so "max-download-size:
        // 0x10000000" yields "0x10000000".
        if (line.startsWith(head)) {
            return line.mid(head.size()).trimmed();
        }
    }
    return std::nullopt;
}

qint64 ParseFastbootSize(const QString& text) {
    const QString value = text.trimmed();
    bool ok = false;
    qint64 size = -1;
    // The prefix test ignores case, so "0X1F" reads as 31; any other character, or a negative
    // number, ends in -1.
    if (value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        size = value.mid(2).toLongLong(&ok, 16);
    } else {
        size = value.toLongLong(&ok, 10);
    }
    return ok && size >= 0 ? size : -1;
}

FastbootResult ParseFastbootResult(const QString& output) {
    // For "FAILED (remote: 'partition not found')" the inner text is "remote: 'partition not
    // found'", and kRemote strips the prefix and the quotes, leaving "partition not found".
    static const QRegularExpression kFailed(QStringLiteral("FAILED \\((.*)\\)\\s*$"));
    static const QRegularExpression kRemote(QStringLiteral("^remote: ?'?(.*?)'?$"));
    FastbootResult result;
    QString clientError;
    for (const QString& line : Lines(output)) {
        const QRegularExpressionMatch failed = kFailed.match(line);
        // Only the first FAILED line is kept.
        if (failed.hasMatch() && result.failure.isEmpty()) {
            result.failure = QStringLiteral("FAILED (%1)").arg(failed.captured(1));
            const QRegularExpressionMatch remote = kRemote.match(failed.captured(1));
            if (remote.hasMatch()) {
                result.remoteReason = remote.captured(1);
            }
        } else if (clientError.isEmpty() && (line.startsWith(QLatin1String("error: ")) ||
                                             line.startsWith(QLatin1String("fastboot: error: ")))) {
            // Only the first client error line is kept, and it is used only when no FAILED line
            // was seen.
            clientError = line.trimmed();
        }
    }
    // "Command failed" only repeats the FAILED line; any other client error is the reason.
    if (result.failure.isEmpty()) {
        result.failure = clientError;
    }
    // Success follows from the text alone: no FAILED line and no error line.
    result.ok = result.failure.isEmpty();
    return result;
}

QList<FastbootListed> ParseFastbootDevices(const QString& output) {
    QList<FastbootListed> listed;
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    for (const QString& line : Lines(output)) {
        const QStringList words = line.trimmed().split(kBlanks, Qt::SkipEmptyParts);
        // Only lines that split into exactly two words count, so lines with more or fewer fields
        // are skipped.
        if (words.size() == 2) {
            listed.append({words[0], words[1]});
        }
    }
    return listed;
}

}  // namespace kf
