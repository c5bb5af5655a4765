/*
 * Reads what screencap printed. Text lines that stderr mixed in front of a raw or PNG picture are
 * dropped first, then a raw picture's header is checked against the data's length. ParseDisplayIds
 * collects the display ids that dumpsys output lists.
 */
#include "parsers/screencapheader.h"

#include <QRegularExpression>
#include <QtEndian>

#include "capture/androidraw.h"
#include "platform/failtext.h"

namespace kf {

// Formats 1 and 2 take 4 bytes a pixel, 3 takes 3 and 4 takes 2; 0 marks any other value, which
// ParseScreencapHeader turns into a failure.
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
    // Zero sides are refused, and both sides are capped at kMaxScreenSide before they are
    // multiplied.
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
    // The header's size is whatever the pixels leave. A 1080 x 2400 screen of format 1 has
    // 10,368,000 bytes of pixels, so 10,368,016 bytes of data give a 16-byte header, and any
    // length that leaves neither 12 nor 16 is refused.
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

namespace parsers {

QByteArrayView SkipTextBeforePicture(QByteArrayView data) {
    static const QByteArrayView png("\x89PNG\r\n\x1a\n");
    // A PNG is found by its signature anywhere in the data, so all text before it is skipped in
    // one step.
    const qsizetype signature = data.indexOf(png);
    if (signature >= 0) {
        return data.sliced(signature);
    }
    // A raw header holds small numbers, so NUL and other control bytes: it is never a line of
    // text. Text is printable bytes (UTF-8 included) and tabs up to a line end.
    for (;;) {
        const qsizetype end = data.indexOf('\n');
        if (end < 0) {
            return data;
        }
        for (qsizetype i = 0; i < end; ++i) {
            const uchar c = uchar(data[i]);
            // The first control byte other than tab or CR marks a raw header, and the picture is
            // returned from the start of that line.
            if (c < 0x20 && c != '\t' && c != '\r') {
                return data;
            }
        }
        // Text lines left nothing a picture could be: keep what there is, the header check
        // says why it is no picture.
        if (end + 1 >= data.size()) {
            return data;
        }
        data = data.sliced(end + 1);
    }
}

QStringList ParseDisplayIds(const QString& output) {
    // (*ANYCRLF) lets ^ match after CR, LF or CRLF in multiline mode, and \b ends the id at its
    // last digit.
    static const QRegularExpression display(QStringLiteral(R"((*ANYCRLF)^Display (\d+)\b)"),
                                            QRegularExpression::MultilineOption);
    QStringList ids;
    auto it = display.globalMatch(output);
    while (it.hasNext()) {
        const QString id = it.next().captured(1);
        // An id listed twice is kept once, in the place where it first appeared.
        if (!ids.contains(id)) {
            ids << id;
        }
    }
    return ids;
}

}  // namespace parsers
}  // namespace kf
