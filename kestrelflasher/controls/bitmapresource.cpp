/*
 * Loads the numbered SVG artwork from the Qt resources and renders it at a device pixel ratio,
 * passing every Chinese text node through the "Artwork" translation first. Every loader goes
 * through ArtworkPath, which registers the resource bundle once, and Render, which translates,
 * sizes and paints. LoadBitmapResource adds a QPixmapCache layer, and ApplyTransparentKey clears
 * the key colour for callers that layer pieces.
 */
#include "controls/bitmapresource.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cmath>

#include "controls/theme.h"

// The artwork lives in a static library: its resources must be registered by hand.
static void RegisterArtwork() {
    Q_INIT_RESOURCE(artwork);
}

namespace kf {

namespace {

void EnsureArtwork() {
    // A function-local static runs its initialiser once, even with concurrent callers, so
    // Q_INIT_RESOURCE executes at most once however many loads follow.
    static const bool registered = (RegisterArtwork(), true);
    (void)registered;
}

QString ArtworkPath(int number) {
    EnsureArtwork();
    return QStringLiteral(":/bitmaps/%1.svg").arg(number);
}

qreal ScreenRatio() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a QGuiApplication (a bare QCoreApplication, or none at all) the ratio falls back to
    // 1.
    return app ? app->devicePixelRatio() : 1.0;
}

QByteArray ReadArtwork(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage Render(const QByteArray& svg, QSize logical, qreal ratio) {
    QSvgRenderer renderer(TranslateArtworkTexts(QString::fromUtf8(svg)).toUtf8());
    if (!renderer.isValid()) {
        return {};
    }
    if (logical.isEmpty()) {
        logical = renderer.defaultSize();
    }
    // Device pixels are rounded up so no logical pixel is cut off: a 301-pixel width at ratio 1.25
    // gives 376.25, drawn on 377 pixels, and the ratio set on the image keeps its logical width at
    // 301.
    const QSize device(int(std::ceil(logical.width() * ratio)),
                       int(std::ceil(logical.height() * ratio)));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

}  // namespace

QString TranslateArtworkTexts(QString svg) {
    // A text node that holds Chinese: the words between a tag's end and the next tag.
    static const QRegularExpression words(QStringLiteral(R"(>([^<>]*\p{Han}[^<>]*)<)"));
    QString out;
    qsizetype done = 0;
    for (auto it = words.globalMatch(svg); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString shown =
            QCoreApplication::translate("Artwork", m.captured(1).toUtf8().constData());
        out += QStringView(svg).mid(done, m.capturedStart(1) - done);
        // An unchanged lookup is put back as it stood; a real translation is escaped because it
        // lands inside XML, where a < or & would break the SVG.
        out += shown == m.captured(1) ? shown : shown.toHtmlEscaped();
        done = m.capturedEnd(1);
    }
    // done stays 0 only when nothing matched, since a capture always starts after a >; the input
    // is then returned untouched.
    if (done == 0) {
        return svg;
    }
    out += QStringView(svg).mid(done);
    return out;
}

QString ArtworkSource(int number) {
    return QString::fromUtf8(ReadArtwork(ArtworkPath(number)));
}

QImage RenderArtwork(const QString& svg, qreal devicePixelRatio) {
    return Render(svg.toUtf8(), {}, devicePixelRatio > 0 ? devicePixelRatio : 1.0);
}

QImage LoadBitmapImage(int number, qreal devicePixelRatio) {
    return Render(ReadArtwork(ArtworkPath(number)), {},
                  devicePixelRatio > 0 ? devicePixelRatio : 1.0);
}

QPixmap LoadBitmapResource(int number, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : ScreenRatio();
    // The key carries the ratio, so one number at two densities is cached twice; a null image is
    // never inserted, so a number without artwork is read again on every call.
    const QString key = QStringLiteral("kf-bitmap-%1@%2").arg(number).arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    const QImage image = LoadBitmapImage(number, ratio);
    if (image.isNull()) {
        return {};
    }
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QSize BitmapResourceSize(int number) {
    QSvgRenderer renderer(ReadArtwork(ArtworkPath(number)));
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QImage ApplyTransparentKey(const QImage& image) {
    if (image.isNull()) {
        return image;
    }
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    // Only fully opaque pixels are tested, with alpha forced to 0xFF to compare with the opaque
    // key from rgb(); a match becomes 0, fully transparent, while partly transparent pixels of the
    // key colour stay as they are.
    const QRgb key = kTransparentKey.rgb();
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if (qAlpha(line[x]) == 255 && (line[x] | 0xFF000000u) == key) {
                line[x] = 0;
            }
        }
    }
    return keyed;
}

QPixmap ProgramIcon(int size) {
    EnsureArtwork();
    return QPixmap::fromImage(
        Render(ReadArtwork(QStringLiteral(":/icons/128.svg")), QSize(size, size), 1.0));
}

}  // namespace kf
