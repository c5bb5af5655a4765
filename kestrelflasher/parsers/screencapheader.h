#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace kf {

// screencap's raw output: little-endian width, height and pixel format, from Android 8.1 a
// colour space as well, then rows without padding. The header's size is what remains of the
// data once the pixels are counted, so both forms are read without knowing the version.
struct ScreencapHeader {
    int width = 0;
    int height = 0;
    int format = 0;       // 1 RGBA_8888, 2 RGBX_8888, 3 RGB_888, 4 RGB_565
    int headerBytes = 0;  // 12 or 16
};

// Bytes per pixel of a screencap format; 0 for one that is not converted.
int ScreencapBytesPerPixel(int format);
// Checks the header against the data's length; false with a reason for anything else.
bool ParseScreencapHeader(QByteArrayView data, ScreencapHeader& header, QString* error = nullptr);

namespace parsers {

// The picture past every line of text before it: a phone with several displays warns in three
// lines on stderr, which exec-out mixes in front of the picture. A PNG starts at its
// signature; a raw picture after the last whole line of printable text.
QByteArrayView SkipTextBeforePicture(QByteArrayView data);

// The display ids `dumpsys SurfaceFlinger --display-id` lists ("Display 4619827259835644672
// (HWC display 0): ..."), in its order.
QStringList ParseDisplayIds(const QString& output);

}  // namespace parsers
}  // namespace kf
