#include "parsers/dfoutput.h"

#include <QRegularExpression>
#include <cmath>

namespace kf::parsers {
namespace {

const QRegularExpression& LineEnd() {
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    return re;
}

const QRegularExpression& Blanks() {
    static const QRegularExpression re(QStringLiteral(R"(\s+)"));
    return re;
}

qint64 Rounded(double kb) {
    return qint64(std::llround(kb));
}

// A plain count of kilobytes.
double Kilobytes(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value >= 0 ? double(value) : -1.0;
}

// toolbox's table: one mount a line, the mount first, sizes with a unit, the block size last.
void ReadToolboxTable(const QStringList& lines, QList<DfMount>& mounts) {
    for (const QString& line : lines) {
        const QStringList f = line.split(Blanks(), Qt::SkipEmptyParts);
        if (f.size() != 5 || Kilobytes(f[4]) < 0) {
            continue;
        }
        const double total = HumanSizeKb(f[1]);
        const double used = HumanSizeKb(f[2]);
        const double free = HumanSizeKb(f[3]);
        // Toolbox never prints a bare number here: a unit is always there.
        if (total < 0 || used < 0 || free < 0 || f[1].back().isDigit()) {
            continue;
        }
        mounts.append({f[0], QString(), Rounded(total), Rounded(used), Rounded(free)});
    }
}

// toybox's and busybox's table: read as a stream of words, since busybox puts a long device
// name on a line of its own and some copies lose the line breaks altogether. A mount is a
// device, three sizes, a percentage and the mount point.
void ReadStreamTable(const QStringList& words, bool human, QList<DfMount>& mounts) {
    auto size = [human](const QString& w) { return human ? HumanSizeKb(w) : Kilobytes(w); };
    static const QRegularExpression percent(QStringLiteral(R"(^\d+%$|^-$)"));
    for (qsizetype i = 0; i + 5 < words.size();) {
        const double total = size(words[i + 1]);
        const double used = size(words[i + 2]);
        const double available = size(words[i + 3]);
        if (total >= 0 && used >= 0 && available >= 0 && percent.match(words[i + 4]).hasMatch()) {
            mounts.append(
                {words[i + 5], words[i], Rounded(total), Rounded(used), Rounded(available)});
            i += 6;
        } else {
            ++i;
        }
    }
}

}  // namespace

double HumanSizeKb(const QString& text) {
    static const QRegularExpression size(QStringLiteral(R"(^(\d+(?:\.\d+)?)([BKMGTP]?)$)"));
    const QRegularExpressionMatch m = size.match(text.trimmed());
    if (!m.hasMatch()) {
        return -1;
    }
    const int power = QStringLiteral("BKMGTP").indexOf(m.captured(2));
    return m.captured(1).toDouble() * std::pow(1024.0, power < 0 ? 0 : power) / 1024.0;
}

QList<DfMount> ParseDf(const QString& output) {
    QList<DfMount> mounts;
    const QStringList lines = output.split(LineEnd(), Qt::SkipEmptyParts);

    static const QRegularExpression oneLine(
        QStringLiteral(R"(^\s*(\S+?):\s*(\d+)K total,\s*(\d+)K used,\s*(\d+)K available)"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = oneLine.match(line);
        if (m.hasMatch()) {
            mounts.append({m.captured(1), QString(), m.captured(2).toLongLong(),
                           m.captured(3).toLongLong(), m.captured(4).toLongLong()});
        }
    }
    if (!mounts.isEmpty()) {
        return mounts;
    }

    const QStringList words = output.split(Blanks(), Qt::SkipEmptyParts);
    const qsizetype header = words.indexOf(QLatin1String("Filesystem"));
    if (header < 0 || header + 1 >= words.size()) {
        return mounts;
    }
    const QString second = words[header + 1];
    if (second == QLatin1String("Size") &&
        words.mid(header, 5).contains(QLatin1String("Blksize"))) {
        ReadToolboxTable(lines, mounts);
        return mounts;
    }
    // "... Use% Mounted on": the mounts start after the header's last word.
    qsizetype start = header + 1;
    while (start < words.size() && words[start] != QLatin1String("on")) {
        ++start;
    }
    if (start >= words.size()) {
        return mounts;
    }
    const bool human = second == QLatin1String("Size");
    if (human || second.endsWith(QLatin1String("-blocks"))) {
        if (!human && second != QLatin1String("1K-blocks")) {
            return mounts;  // a block size we do not read (512-blocks)
        }
        ReadStreamTable(words.mid(start + 1), human, mounts);
    }
    return mounts;
}

std::optional<DfMount> ParseDfOfPath(const QString& output) {
    const QList<DfMount> mounts = ParseDf(output);
    if (mounts.isEmpty()) {
        return std::nullopt;
    }
    return mounts.last();
}

}  // namespace kf::parsers
