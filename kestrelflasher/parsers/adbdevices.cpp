/*
 * Turns adb's device listing into one ListedDevice per phone line. A line with a tab is the plain
 * form or the first -l form. A line without one is read as the -l form: the serial, then the state
 * (one word, several words, or a whole no-permissions sentence), then key:value fields. Lines that
 * carry no state are dropped.
 */
#include "parsers/adbdevices.h"

#include <QRegularExpression>

namespace kf::parsers {

QList<ListedDevice> ParseAdbDevices(const QString& output) {
    // Any of the three line-end conventions splits the text.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression field(
        QStringLiteral(R"(^(usb|product|model|device|transport_id):(.*)$)"));
    QList<ListedDevice> devices;
    for (const QString& raw : output.split(lineEnd)) {
        const QString line = raw.trimmed();
        // Blank lines, the header and the server's start-up lines (those starting with '*' or "adb
        // server") are not phones.
        if (line.isEmpty() || line.startsWith(QLatin1String("List of devices")) ||
            line.startsWith(QLatin1Char('*')) || line.startsWith(QLatin1String("adb server"))) {
            continue;
        }
        ListedDevice d;
        QString rest;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // tab > 0 requires a serial before the tab; a line that starts with a tab goes on to the
        // -l branch.
        if (tab > 0) {
            // serial TAB state, or the first -l form: serial TAB devpath TAB state.
            d.serial = line.left(tab);
            const QStringList parts = line.mid(tab + 1).split(QLatin1Char('\t'));
            // Only two fields with a usb: first are a devpath and a state; e.g.
            // "ABC\tusb:1-1\tdevice" gives devpath usb:1-1 and state device.
            if (parts.size() == 2 && parts[0].startsWith(QLatin1String("usb:"))) {
                d.devpath = parts[0];
                d.state = parts[1].trimmed();
            } else {
                d.state = parts.join(QLatin1Char('\t')).trimmed();
            }
            // A serial with an empty state, such as "ABC\t", is dropped.
            if (!d.state.isEmpty()) {
                devices << d;
            }
            continue;
        }
        // The -l form: the serial padded with blanks, the state, then key:value fields.
        if (line.startsWith(QLatin1String("(no serial number)"))) {
            // This serial holds spaces, so it cannot be taken as the first word.
            d.serial = QStringLiteral("(no serial number)");
        } else {
            d.serial = line.section(QRegularExpression(QStringLiteral(R"(\s+)")), 0, 0);
        }
        // rest is everything after the serial; a serial alone has no state and is skipped.
        rest = line.mid(d.serial.size()).trimmed();
        if (rest.isEmpty()) {
            continue;
        }
        if (rest.startsWith(QLatin1String("no permissions"))) {
            // The whole sentence is the state; -l fields may follow its closing bracket.
            const qsizetype end = rest.indexOf(QLatin1Char(']'));
            // The state runs to the first ']' inclusive, or else to the first ')'. With neither,
            // indexOf gives -1, close becomes 0, the whole rest is the state and no fields are
            // left.
            const qsizetype close = end >= 0 ? end + 1 : rest.indexOf(QLatin1Char(')')) + 1;
            d.state = close > 0 ? rest.left(close) : rest;
            rest = close > 0 ? rest.mid(close).trimmed() : QString();
        } else {
            QStringList words =
                rest.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
            // The field pattern needs a colon, so a bare "device" is a state and not a field. A
            // line whose first word is already a field has no state and is skipped.
            if (field.match(words.first()).hasMatch()) {
                continue;
            }
            d.state = words.takeFirst();
            // A state of several words ends where the key:value fields start.
            while (!words.isEmpty() && !field.match(words.first()).hasMatch()) {
                d.state += QLatin1Char(' ') + words.takeFirst();
            }
            rest = words.join(QLatin1Char(' '));
        }
        for (const QString& word :
             rest.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = field.match(word);
            if (!m.hasMatch()) {
                continue;
            }
            const QString key = m.captured(1);
            if (key == QLatin1String("usb")) {
                // devpath keeps its usb: prefix, as in the tab form.
                d.devpath = word;
            } else if (key == QLatin1String("product")) {
                d.product = m.captured(2);
            } else if (key == QLatin1String("model")) {
                d.model = m.captured(2);
            } else if (key == QLatin1String("device")) {
                d.device = m.captured(2);
            } else {
                bool ok = false;
                const qint64 id = m.captured(2).toLongLong(&ok);
                // A transport_id that is not a number stays -1.
                d.transportId = ok ? id : -1;
            }
        }
        // An -l line is kept even when none of its fields was read.
        devices << d;
    }
    return devices;
}

}  // namespace kf::parsers
