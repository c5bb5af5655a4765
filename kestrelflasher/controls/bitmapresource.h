#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>

namespace kf {

// The program's artwork by resource number, drawn from resources/bitmaps/<number>.svg at its
// own size. The pixmap is rendered for the device pixel ratio of the screen (or the one given),
// so it stays sharp on high-density screens; its logical size is always the artwork's size.
// A number without artwork gives a null pixmap.
QPixmap LoadBitmapResource(int number, qreal devicePixelRatio = 0);
QImage LoadBitmapImage(int number, qreal devicePixelRatio = 1);
QSize BitmapResourceSize(int number);

// Pixels of exactly RGB(255, 0, 255) become transparent.
QImage ApplyTransparentKey(const QImage& image);

// The icon of the program window and the about box.
QPixmap ProgramIcon(int size);

}  // namespace kf
