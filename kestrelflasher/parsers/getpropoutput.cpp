/*
 * Reads what adb printed for getprop: a single value with its line end taken off, an SDK level
 * that is checked before use, or a whole bracketed listing as a map.
 */
#include "parsers/getpropoutput.h"

#include <QRegularExpression>

namespace kf::parsers {

QString ParseGetpropValue(const QString& output) {
    QString value = output;
    while (value.endsWith(QLatin1Char('\n')) || value.endsWith(QLatin1Char('\r'))) {
        value.chop(1);
    }
    return value.trimmed();
}

std::optional<int> ParseSdkLevel(const QString& output) {
    static const QRegularExpression number(QStringLiteral(R"(^\d{1,3}$)"));
    const QString value = ParseGetpropValue(output);
    // One to three digits and at least 1: "33" gives 33, while "0", "" or an error line give
    // nothing.
    if (!number.match(value).hasMatch() || value.toInt() < 1) {
        return std::nullopt;
    }
    return value.toInt();
}

QMap<QString, QString> ParseGetpropListing(const QString& output) {
    // (*ANYCRLF) lets $ match before CR LF as well; a repeated name keeps its last value.
    static const QRegularExpression line(QStringLiteral(R"((*ANYCRLF)^\[([^\]]+)\]: \[(.*)\]$)"),
                                         QRegularExpression::MultilineOption);
    QMap<QString, QString> props;
    auto it = line.globalMatch(output);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        props.insert(m.captured(1), m.captured(2));
    }
    return props;
}

}  // namespace kf::parsers
