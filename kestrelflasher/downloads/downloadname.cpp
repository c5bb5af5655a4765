/*
 * Turns download URLs into local names and paths: a reduced last path segment, a free numbered
 * variant of a taken path, the URL without its fragment, and the checksum its fragment asks for.
 * Both name builders cut names to 255 UTF-8 bytes without leaving half of a surrogate pair.
 */
#include "downloads/downloadname.h"

#include <QFileInfo>
#include <QRegularExpression>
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
    // E.g. "..zip" becomes "zip"; a name of dots alone becomes empty.
    while (clean.startsWith(QLatin1Char('.'))) {
        clean.remove(0, 1);  // no hidden files, no "." or ".."
    }
    // Keep within the usual 255-byte limit of a file name.
    while (clean.toUtf8().size() > 255) {
        clean.chop(1);
        // Chopping the low half of a pair leaves its high half last; that goes too, so no lone
        // surrogate remains.
        if (!clean.isEmpty() && clean.back().isHighSurrogate()) {
            clean.chop(1);
        }
    }
    return clean;
}

}  // namespace kf

namespace kf {

QString UniqueDownloadPath(const QString& path, const std::function<bool(const QString&)>& taken) {
    if (!taken(path)) {
        return path;
    }
    const QFileInfo info(path);
    const QString folder = path.left(path.size() - info.fileName().size());
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // The suffix is only what follows the last dot: "a.tar.gz" gives stem "a.tar" and candidates
    // "a.tar (2).gz", "a.tar (3).gz".
    QString stem = info.fileName().chopped(suffix.size());
    for (int n = 2;; ++n) {
        const QString mark = QStringLiteral(" (%1)").arg(n);
        // Keep within the usual 255-byte limit of a file name.
        while (!stem.isEmpty() && (stem + mark + suffix).toUtf8().size() > 255) {
            // A trailing low surrogate takes its high half with it. The stem is only ever
            // shortened, so a cut made for one n still holds for the next.
            stem.chop(stem.back().isLowSurrogate() && stem.size() > 1 ? 2 : 1);
        }
        const QString candidate = folder + stem + mark + suffix;
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

QString RequestUrl(const QString& url) {
    const qsizetype hash = url.indexOf(QLatin1Char('#'));
    return hash < 0 ? url : url.left(hash);
}

QString ExpectedSha256(const QString& url, bool* malformed) {
    *malformed = false;
    const qsizetype hash = url.indexOf(QLatin1Char('#'));
    if (hash < 0) {
        return {};
    }
    // Only the text after the first "#" counts; the "sha256=" prefix is matched without case, so
    // "#SHA256=AB..." is accepted and its digits are returned in lower case.
    const QString fragment = url.mid(hash + 1).trimmed();
    static const QLatin1String key("sha256=");
    if (!fragment.startsWith(key, Qt::CaseInsensitive)) {
        return {};
    }
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    const QString value = fragment.mid(key.size());
    if (!hex.match(value).hasMatch()) {
        *malformed = true;
        return {};
    }
    return value.toLower();
}

}  // namespace kf
