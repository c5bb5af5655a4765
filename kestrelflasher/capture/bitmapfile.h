#pragma once

#include <QImage>
#include <QString>

namespace kf {

// Depth a BMP file gets for a display of this many bits per pixel (times planes): rounded up
// to 1, 4, 8, 24 or 32. A 16-bit display gives 24-bit files.
int BitmapFileDepth(int displayBitsPerPixel);

// Bits per pixel of the screen the program shows on; 24 without a screen (the command line).
int DisplayBitsPerPixel();

// Writes the picture as an uncompressed BMP file whose depth follows the display, not the
// picture: 14-byte file header, 40-byte information header with a positive height, the colour
// table of depths up to 8, rows padded to 4 bytes, bottom row first. An existing file is
// replaced only once the new one is written whole. False, with a reason, for a null picture, a
// picture too large for the format, or a file that cannot be created or written.
bool SaveBitmapToFile(const QImage& bitmap, const QString& path,
                      int displayBitsPerPixel = DisplayBitsPerPixel(), QString* error = nullptr);

// Writes a screenshot in the format its name asks for: our BMP for .bmp, else the image format
// of the suffix where Qt writes it (PNG for .png and for any other name). Replaces an existing
// file only with a complete one; false with a reason.
bool SaveScreenshotFile(const QImage& picture, const QString& path, QString* error = nullptr);

}  // namespace kf
