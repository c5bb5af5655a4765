/*
 * Builds the ioctl query that reads the phone's framebuffer geometry and parses its hex-dump
 * output into width, height and depth. ParseFramebufferGeometry takes the hex after "buf:" up to
 * the end of that line, removes blanks, decodes fixed byte positions and checks the sides against
 * kMaxScreenSide.
 */
#include "capture/framebuffergeometry.h"

#include "platform/failtext.h"

#include <QStringList>

#include "capture/androidraw.h"

namespace kf {
namespace {

// Index of the bits-per-pixel byte; ByteAt needs 50 hex digits to reach it.
constexpr int kDepthByte = 24;

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    // OR-ing 0x20 folds 'A'-'F' to 'a'-'f'.
    if ((u | 0x20) >= 'a' && (u | 0x20) <= 'f') {
        return (u | 0x20) - 'a' + 10;
    }
    return -1;
}

// Byte `index` of the hex text, or -1 when it is missing or not hex.
int ByteAt(const QString& hex, int index) {
    // Byte index needs digits 2*index and 2*index+1.
    if (hex.size() < 2 * index + 2) {
        return -1;
    }
    const int high = HexDigit(hex[2 * index]);
    const int low = HexDigit(hex[2 * index + 1]);
    return high < 0 || low < 0 ? -1 : (high << 4) | low;
}

}  // namespace

// Shell words passed as separate arguments; 28 is the number of bytes the header says are printed.
QStringList FramebufferGeometryQuery() {
    return {QStringLiteral("ioctl"), QStringLiteral("-rl"), QStringLiteral("28"),
            QStringLiteral("/dev/graphics/fb0"), QStringLiteral("17920")};
}

bool ParseFramebufferGeometry(const QString& ioctlOutput, FramebufferGeometry& geometry,
                              QString* error) {
    // Only the first "buf:" counts.
    const qsizetype marker = ioctlOutput.indexOf(QLatin1String("buf:"));
    if (marker < 0) {
        return Fail(error,
                    QStringLiteral("no framebuffer geometry in: %1").arg(ioctlOutput.trimmed()));
    }
    // The bytes run from the marker to the end of their line; whatever follows is not geometry.
    QString hex = ioctlOutput.mid(marker + 4);
    // Leading blanks are dropped before looking for the line end, so a newline straight after
    // "buf:" does not empty the text.
    qsizetype start = 0;
    while (start < hex.size() && hex[start].isSpace()) {
        ++start;
    }
    hex.remove(0, start);
    for (qsizetype i = 0; i < hex.size(); ++i) {
        if (hex[i] == QLatin1Char('\r') || hex[i] == QLatin1Char('\n')) {
            hex.truncate(i);
            break;
        }
    }
    // Blanks between bytes are optional, so after this every two characters form one byte.
    hex.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));

    const int b[] = {ByteAt(hex, 0), ByteAt(hex, 1), ByteAt(hex, 4), ByteAt(hex, 5),
                     ByteAt(hex, kDepthByte)};
    for (int value : b) {
        if (value < 0) {
            return Fail(error, QStringLiteral("garbled framebuffer geometry: %1").arg(hex));
        }
    }
    // Little-endian: bytes "38 04" give 0x0438 = 1080.
    const int width = b[0] | (b[1] << 8);
    const int height = b[2] | (b[3] << 8);
    // The depth byte is not checked here; callers test whether it can be converted.
    if (width < 1 || height < 1 || width > kMaxScreenSide || height > kMaxScreenSide) {
        return Fail(error,
                    QStringLiteral("screen size %1 x %2 out of bounds").arg(width).arg(height));
    }
    geometry = {width, height, b[4]};
    return true;
}

}  // namespace kf
