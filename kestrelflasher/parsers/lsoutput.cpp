#include "parsers/lsoutput.h"

#include <QRegularExpression>

namespace kf::parsers {
namespace {

const QRegularExpression& LineEnd() {
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    return re;
}

bool IsMode(const QString& word) {
    static const QRegularExpression mode(QStringLiteral(R"(^[-dlcbps][-rwxsStT]{9}[.+@]?$)"));
    return mode.match(word).hasMatch();
}

// Where the date starts: an ISO date (toolbox, toybox) or a month name (busybox, GNU; any
// language's month as long as a day and a time or year follow).
qsizetype DateField(const QStringList& f, qsizetype from, qsizetype* after) {
    static const QRegularExpression iso(QStringLiteral(R"(^\d{4}-\d\d-\d\d$)"));
    static const QRegularExpression time(QStringLiteral(R"(^\d\d?:\d\d$)"));
    static const QRegularExpression day(QStringLiteral(R"(^\d{1,2}$)"));
    static const QRegularExpression year(QStringLiteral(R"(^\d{4}$)"));
    for (qsizetype i = from; i + 1 < f.size(); ++i) {
        if (iso.match(f[i]).hasMatch() && time.match(f[i + 1]).hasMatch()) {
            *after = i + 2;
            return i;
        }
        static const QRegularExpression number(QStringLiteral(R"(^[\d.]+[KMGT]?$)"));
        if (i + 2 < f.size() && !number.match(f[i]).hasMatch() && day.match(f[i + 1]).hasMatch() &&
            (time.match(f[i + 2]).hasMatch() || year.match(f[i + 2]).hasMatch())) {
            *after = i + 3;
            return i;
        }
    }
    return -1;
}

std::optional<LsEntry> ParseLine(const QString& line) {
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    const QStringList f = line.split(blanks, Qt::SkipEmptyParts);
    if (f.size() < 5 || !IsMode(f[0])) {
        return std::nullopt;
    }
    qsizetype nameAt = -1;
    const qsizetype date = DateField(f, 3, &nameAt);
    if (date < 0 || nameAt >= f.size()) {
        return std::nullopt;
    }
    LsEntry e;
    e.type = f[0].front();
    e.mode = f[0];
    // Between the mode and the date: [links] owner group [size]. Toolbox prints no link count
    // and no size for folders, so the shape follows from how many fields there are and
    // whether the first is a number.
    QStringList middle = f.mid(1, date - 1);
    static const QRegularExpression digits(QStringLiteral(R"(^\d+$)"));
    static const QRegularExpression human(QStringLiteral(R"(^\d+(\.\d+)?[KMGT]$)"));
    if (middle.size() >= 4 ||
        (middle.size() == 3 && digits.match(middle[0]).hasMatch() &&
         !digits.match(middle[2]).hasMatch() && !human.match(middle[2]).hasMatch())) {
        middle.removeFirst();  // the link count
    }
    if (middle.size() < 2) {
        return std::nullopt;
    }
    e.owner = middle[0];
    e.group = middle[1];
    if (middle.size() >= 3) {
        // A human size (-h) is no byte count: left unknown.
        e.size = digits.match(middle[2]).hasMatch() ? middle[2].toLongLong() : -1;
    }
    // The name is the rest of the line as printed, blanks inside kept.
    const QString rest = line.trimmed();
    qsizetype pos = 0;
    for (qsizetype i = 0; i < nameAt; ++i) {
        pos = rest.indexOf(f[i], pos) + f[i].size();
    }
    QString name = rest.mid(pos).trimmed();
    if (e.type == u'l') {
        const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0) {
            e.linkTarget = name.mid(arrow + 4);
            name.truncate(arrow);
        }
    }
    if (name.isEmpty()) {
        return std::nullopt;
    }
    e.name = name;
    return e;
}

bool IsNoise(const QString& line) {
    static const QRegularExpression total(QStringLiteral(R"(^total\s+\S+$)"));
    return line.isEmpty() || total.match(line).hasMatch() ||
           (line.endsWith(QLatin1Char(':')) && line.startsWith(QLatin1Char('/')));
}

}  // namespace

QList<LsEntry> ParseLsLong(const QString& output) {
    QList<LsEntry> entries;
    for (const QString& raw : output.split(LineEnd())) {
        if (std::optional<LsEntry> e = ParseLine(raw.trimmed())) {
            entries << *e;
        }
    }
    return entries;
}

std::optional<LsEntry> ParseLsLongOne(const QString& output) {
    const QList<LsEntry> entries = ParseLsLong(output);
    if (entries.isEmpty()) {
        return std::nullopt;
    }
    return entries.first();
}

QString LsComplaint(const QString& output) {
    for (const QString& raw : output.split(LineEnd())) {
        const QString line = raw.trimmed();
        if (!IsNoise(line) && !ParseLine(line)) {
            return line;
        }
    }
    return {};
}

}  // namespace kf::parsers
