/*
 * Scans the output of adb push or pull, piece by piece, for the last progress percentage, the
 * summary's file and byte counts and every error line. LastPushProgressBytes prefers the summary's
 * byte count and otherwise takes a share of the file size.
 */
#include "parsers/adbprogress.h"

#include <QRegularExpression>

namespace kf::parsers {

TransferOutput ParseTransferOutput(const QString& output) {
    static const QRegularExpression progress(QStringLiteral(R"(\[\s*(\d{1,3})%\])"));
    static const QRegularExpression summary(
        QStringLiteral(R"(\b(\d+) files? (?:pushed|pulled)\b(?:.*?\((\d+) bytes in [\d.]+s\))?)"));
    static const QRegularExpression error(
        QStringLiteral(R"(^(?:adb: )?error:|protocol failure|^failed to copy)"));
    TransferOutput result;
    // A terminal's progress overwrites itself with CR: every piece between CR or LF counts.
    for (const QString& raw : output.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        // Errors are tested first, so a complaint is never counted as a summary or as progress.
        if (error.match(line).hasMatch()) {
            result.errors << line;
            continue;
        }
        const QRegularExpressionMatch s = summary.match(line);
        if (s.hasMatch()) {
            result.files = s.captured(1).toInt();
            // The byte group is optional: a summary without "(N bytes in ...)" sets files and
            // leaves bytes at -1.
            if (s.capturedLength(2) > 0) {
                result.bytes = s.captured(2).toLongLong();
            }
            continue;
        }
        const QRegularExpressionMatch p = progress.match(line);
        // Later progress lines overwrite earlier ones; a percentage above 100 is ignored.
        if (p.hasMatch() && p.captured(1).toInt() <= 100) {
            result.percent = p.captured(1).toInt();
        }
    }
    return result;
}

qint64 LastPushProgressBytes(const QString& output, qint64 fileSize) {
    const TransferOutput parsed = ParseTransferOutput(output);
    if (parsed.bytes >= 0) {
        return parsed.bytes;
    }
    if (parsed.percent >= 0 && fileSize >= 0) {
        // E.g. 45% of a 1,000,000-byte file gives 450000; the multiplication comes first so that
        // integer division does not give 0.
        return fileSize * parsed.percent / 100;
    }
    return -1;
}

}  // namespace kf::parsers
