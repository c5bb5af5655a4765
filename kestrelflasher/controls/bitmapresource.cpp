#include "controls/bitmapresource.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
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
    static const bool registered = (RegisterArtwork(), true);
    (void)registered;
}

QString ArtworkPath(int number) {
    EnsureArtwork();
    return QStringLiteral(":/bitmaps/%1.svg").arg(number);
}

qreal ScreenRatio() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->devicePixelRatio() : 1.0;
}

QImage Render(const QString& path, QSize logical, qreal ratio) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return {};
    }
    if (logical.isEmpty()) {
        logical = renderer.defaultSize();
    }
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

QImage LoadBitmapImage(int number, qreal devicePixelRatio) {
    return Render(ArtworkPath(number), {}, devicePixelRatio > 0 ? devicePixelRatio : 1.0);
}

QPixmap LoadBitmapResource(int number, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : ScreenRatio();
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
    QSvgRenderer renderer(ArtworkPath(number));
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QImage ApplyTransparentKey(const QImage& image) {
    if (image.isNull()) {
        return image;
    }
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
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
    return QPixmap::fromImage(Render(QStringLiteral(":/icons/128.svg"), QSize(size, size), 1.0));
}

}  // namespace kf
