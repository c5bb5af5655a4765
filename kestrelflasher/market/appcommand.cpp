/*
 * Splits a page command address in two steps: ExtractAppCommandText strips the prefix and
 * percent-decodes, and ParseAppCommand then reads the leading number and the part after the first
 * "@".
 */
#include "market/appcommand.h"

#include <QUrl>
#include <algorithm>
#include <limits>

namespace kf {

bool ExtractAppCommandText(const QString& encodedUrl, QString* text) {
    static const QString kPrefix = QStringLiteral("app:");
    if (!encodedUrl.startsWith(kPrefix, Qt::CaseInsensitive)) {
        return false;
    }
    if (text) {
        *text = QUrl::fromPercentEncoding(encodedUrl.mid(kPrefix.size()).toUtf8());
    }
    return true;
}

AppCommand ParseAppCommand(const QString& text) {
    AppCommand cmd;
    // Like the C library's string-to-int: blanks, a sign, then digits; saturates.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Capping at INT_MAX + 1 keeps long digit runs from overflowing qint64. It also lets
        // "-2147483648" negate to exactly INT_MIN, while "99999999999" clamps to INT_MAX.
        if (value > std::numeric_limits<int>::max()) {
            value = qint64(std::numeric_limits<int>::max()) + 1;
        }
    }
    value = negative ? -value : value;
    cmd.number = int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()));
    const qsizetype at = text.indexOf(u'@');
    // Only the first "@" splits: for "12@a@b" the number is 12 and the text is "a@b".
    cmd.text = at < 0 ? QStringLiteral(" ") : text.mid(at + 1);
    return cmd;
}

}  // namespace kf
