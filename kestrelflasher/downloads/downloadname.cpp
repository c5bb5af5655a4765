#include "downloads/downloadname.h"

#include <QUrl>

namespace kf {

QString DownloadFileName(const QString& url) {
    const QUrl parsed(url.trimmed());
    QString name = parsed.fileName(QUrl::FullyDecoded);
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') ||
            c.category() == QChar::Other_Control) {
            clean += QLatin1Char('_');
        } else {
            clean += c;
        }
    }
    clean = clean.trimmed();
    while (clean.startsWith(QLatin1Char('.'))) {
        clean.remove(0, 1);  // no hidden files, no "." or ".."
    }
    // Keep within the usual 255-byte limit of a file name.
    while (clean.toUtf8().size() > 255) {
        clean.chop(1);
        if (!clean.isEmpty() && clean.back().isHighSurrogate()) {
            clean.chop(1);
        }
    }
    return clean;
}

}  // namespace kf
