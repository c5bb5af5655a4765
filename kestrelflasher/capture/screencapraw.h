#pragma once

#include <QByteArrayView>
#include <QString>

#include "capture/androidraw.h"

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
// Converts screencap's raw output into the screenshot, past the warning lines a phone with
// several displays puts first; `shot` keeps its picture on failure.
bool LoadScreencapRaw(QByteArrayView data, CAndroidRaw& shot, QString* error = nullptr);

}  // namespace kf
