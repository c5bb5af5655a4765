#include "capture/screencapraw.h"

#include <QtEndian>

namespace kf {
namespace {

bool Fail(QString* error, const QString& message) {
    if (error) {
        *error = message;
    }
    return false;
}

}  // namespace

int ScreencapBytesPerPixel(int format) {
    switch (format) {
        case 1:
        case 2:
            return 4;
        case 3:
            return 3;
        case 4:
            return 2;
        default:
            return 0;
    }
}

bool ParseScreencapHeader(QByteArrayView data, ScreencapHeader& header, QString* error) {
    if (data.size() < 12) {
        return Fail(
            error,
            QStringLiteral("screencap gave %1 bytes, too few for a header").arg(data.size()));
    }
    const auto* bytes = reinterpret_cast<const uchar*>(data.data());
    const quint32 width = qFromLittleEndian<quint32>(bytes);
    const quint32 height = qFromLittleEndian<quint32>(bytes + 4);
    const quint32 format = qFromLittleEndian<quint32>(bytes + 8);
    if (width < 1 || height < 1 || width > quint32(kMaxScreenSide) ||
        height > quint32(kMaxScreenSide)) {
        return Fail(error,
                    QStringLiteral("screen size %1 x %2 out of bounds").arg(width).arg(height));
    }
    const int bytesPerPixel = ScreencapBytesPerPixel(int(format));
    if (bytesPerPixel == 0) {
        return Fail(error,
                    QStringLiteral("screencap pixel format %1 is not supported").arg(format));
    }
    const qint64 pixels = qint64(width) * height * bytesPerPixel;
    const qint64 headerBytes = qint64(data.size()) - pixels;
    if (headerBytes != 12 && headerBytes != 16) {
        return Fail(error, QStringLiteral("screencap gave %1 bytes for a %2 x %3 screen of format "
                                          "%4 (%5 bytes of pixels)")
                               .arg(data.size())
                               .arg(width)
                               .arg(height)
                               .arg(format)
                               .arg(pixels));
    }
    header = {int(width), int(height), int(format), int(headerBytes)};
    return true;
}

bool LoadScreencapRaw(QByteArrayView data, CAndroidRaw& shot, QString* error) {
    // A phone with several displays warns on stderr, which exec-out mixes in before the picture.
    while (data.startsWith("[Warning]")) {
        const qsizetype end = data.indexOf('\n');
        data = end < 0 ? QByteArrayView() : data.sliced(end + 1);
    }
    ScreencapHeader header;
    if (!ParseScreencapHeader(data, header, error)) {
        return false;
    }
    // The framebuffer converter takes 32 and 24 bits blue first unless told to swap: these
    // formats are red first. RGBX's fourth byte is undefined and the converter ignores it.
    const int bits = ScreencapBytesPerPixel(header.format) * 8;
    return shot.LoadRawFrameData(data.sliced(header.headerBytes), header.width, header.height, bits,
                                 bits == 16, error);
}

}  // namespace kf
