/*
 * Parses a Content-Range value into an FCContentRange; valid stays false when the text misses the
 * grammar or names an impossible range.
 */
#include "wininetwrap/contentrange.h"

#include <QRegularExpression>

FCContentRange ParseContentRange(const QString& text) {
    // Each number is capped at 18 digits, so toLongLong cannot overflow qint64.
    static const QRegularExpression form(
        QStringLiteral("^bytes[ ]+(?:(\\d{1,18})-(\\d{1,18})|(\\*))/(\\d{1,18}|\\*)$"),
        QRegularExpression::CaseInsensitiveOption);
    FCContentRange range;
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) {
        return range;
    }
    range.total = m.captured(4) == QLatin1String("*") ? -1 : m.captured(4).toLongLong();
    if (!m.captured(3).isEmpty()) {
        range.unsatisfied = true;
        range.valid = range.total >= 0;
        return range;
    }
    range.first = m.captured(1).toLongLong();
    range.last = m.captured(2).toLongLong();
    // "bytes 0-499/1000" is valid; "bytes 500-400/1000" and "bytes 0-1000/1000" are not.
    range.valid = range.last >= range.first && (range.total < 0 || range.last < range.total);
    return range;
}
