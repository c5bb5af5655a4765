#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace kf {

// The program's artwork by resource number, drawn from resources/bitmaps/<number>.svg at its
// own size. The pixmap is rendered for the device pixel ratio of the screen (or the one given),
// so it stays sharp on high-density screens; its logical size is always the artwork's size.
// A number without artwork gives a null pixmap.
QPixmap LoadBitmapResource(int number, qreal devicePixelRatio = 0);
QImage LoadBitmapImage(int number, qreal devicePixelRatio = 1);
QSize BitmapResourceSize(int number);

// The artwork's words are Chinese: each text node that holds Chinese is shown through the
// translation of the "Artwork" context, so the pictures speak the window's language.
QString TranslateArtworkTexts(QString svg);
// The SVG text of an artwork as stored, and an SVG text (its words translated) drawn at its own
// size: for pictures whose words change with the state they show.
QString ArtworkSource(int number);
QImage RenderArtwork(const QString& svg, qreal devicePixelRatio);

// Pixels of exactly RGB(255, 0, 255) become transparent.
QImage ApplyTransparentKey(const QImage& image);

// The icon of the program window and the about box.
QPixmap ProgramIcon(int size);

}  // namespace kf
