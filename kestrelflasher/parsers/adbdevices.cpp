#include "parsers/adbdevices.h"

#include <QRegularExpression>

namespace kf::parsers {

QList<ListedDevice> ParseAdbDevices(const QString& output) {
    static const QStringList kStates{
        QStringLiteral("device"),       QStringLiteral("offline"),     QStringLiteral("bootloader"),
        QStringLiteral("recovery"),     QStringLiteral("rescue"),      QStringLiteral("sideload"),
        QStringLiteral("unauthorized"), QStringLiteral("authorizing"), QStringLiteral("connecting"),
        QStringLiteral("detached"),     QStringLiteral("host"),        QStringLiteral("unknown")};
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression field(
        QStringLiteral(R"(^(usb|product|model|device|transport_id):(.*)$)"));
    QList<ListedDevice> devices;
    for (const QString& raw : output.split(lineEnd)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("List of devices")) ||
            line.startsWith(QLatin1Char('*')) || line.startsWith(QLatin1String("adb server"))) {
            continue;
        }
        ListedDevice d;
        QString rest;
        if (line.startsWith(QLatin1String("(no serial number)"))) {
            d.serial = QStringLiteral("(no serial number)");
            rest = line.mid(d.serial.size()).trimmed();
        } else {
            const qsizetype cut = line.indexOf(QRegularExpression(QStringLiteral(R"(\s)")));
            if (cut < 0) {
                continue;
            }
            d.serial = line.left(cut);
            rest = line.mid(cut).trimmed();
        }
        if (rest.startsWith(QLatin1String("no permissions"))) {
            // The whole sentence is the state; -l fields may follow its closing bracket.
            const qsizetype end = rest.indexOf(QLatin1Char(']'));
            const qsizetype close = end >= 0 ? end + 1 : rest.indexOf(QLatin1Char(')')) + 1;
            d.state = close > 0 ? rest.left(close) : rest;
            rest = close > 0 ? rest.mid(close).trimmed() : QString();
        } else {
            QStringList words =
                rest.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
            // The first -l form: serial TAB devpath TAB state.
            if (words.size() == 2 && words[0].startsWith(QLatin1String("usb:")) &&
                kStates.contains(words[1])) {
                words.swapItemsAt(0, 1);
            }
            if (words.isEmpty() || !kStates.contains(words.first())) {
                continue;
            }
            d.state = words.takeFirst();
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
                d.transportId = ok ? id : -1;
            }
        }
        devices << d;
    }
    return devices;
}

}  // namespace kf::parsers
