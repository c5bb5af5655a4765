#include <gtest/gtest.h>

#include <QtEndian>

#include "capture/screencapraw.h"
#include "tools/adb-standin/testpicture.h"

using namespace kf;

namespace {

// screencap's raw output of the test picture in a format, with a header of 12 or 16 bytes.
QByteArray Screencap(int width, int height, int format, int headerBytes) {
    const int bytes = ScreencapBytesPerPixel(format);
    // Header plus width * height * bytes; the qsizetype cast keeps the product from being computed
    // in int.
    QByteArray data(headerBytes + qsizetype(width) * height * bytes, '\0');
    auto* out = reinterpret_cast<uchar*>(data.data());
    qToLittleEndian(quint32(width), out);
    qToLittleEndian(quint32(height), out + 4);
    qToLittleEndian(quint32(format), out + 8);
    if (headerBytes == 16) {
        qToLittleEndian(quint32(2), out + 12);  // Display P3: carried, not applied
    }
    out += headerBytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, out += bytes) {
            const standin::TestColour c = standin::TestPicturePixel(1, x, y);
            if (format == 4) {
                // RGB_565 keeps the top 5, 6 and 5 bits: red 0xFF, green 0x80 and blue 0x10 give
                // (31 << 11) | (32 << 5) | 2 = 0xFC02.
                qToLittleEndian(
                    quint16(((c.red >> 3) << 11) | ((c.green >> 2) << 5) | (c.blue >> 3)), out);
                continue;
            }
            out[0] = uchar(c.red);
            out[1] = uchar(c.green);
            out[2] = uchar(c.blue);
            if (bytes == 4) {
                // The fourth byte is never 0xFF, so an opaque result shows that the decoder
                // ignores it.
                out[3] = uchar(format == 1 ? 0x80 : 0x5A);  // alpha, or RGBX's undefined byte
            }
        }
    }
    return data;
}

TEST(ScreencapRaw, EveryFormatWithEitherHeaderGivesTheOpaquePicture) {
    const int width = 7;
    const int height = 5;
    for (int format = 1; format <= 4; ++format) {
        for (int headerBytes : {12, 16}) {
            const QByteArray data = Screencap(width, height, format, headerBytes);
            ScreencapHeader header;
            ASSERT_TRUE(ParseScreencapHeader(data, header)) << format << "/" << headerBytes;
            EXPECT_EQ(header.headerBytes, headerBytes);
            EXPECT_EQ(header.format, format);
            CAndroidRaw shot;
            QString error;
            ASSERT_TRUE(LoadScreencapRaw(data, shot, &error)) << error.toStdString();
            ASSERT_EQ(shot.Image().size(), QSize(width, height));
            // RGB_565 keeps only the top bits, and the decoded low bits are expected to be zero.
            const int mask = format == 4 ? 0xF8 : 0xFF;
            const int greenMask = format == 4 ? 0xFC : 0xFF;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const standin::TestColour c = standin::TestPicturePixel(1, x, y);
                    ASSERT_EQ(shot.Image().pixel(x, y),
                              qRgb(c.red & mask, c.green & greenMask, c.blue & mask))
                        << "format " << format << " header " << headerBytes << " at " << x << ","
                        << y;
                }
            }
        }
    }
}

TEST(ScreencapRaw, TheWarningOfAPhoneWithSeveralDisplaysIsSkipped) {
    const QByteArray picture = Screencap(4, 3, 2, 16);
    const QByteArray warned =
        "[Warning] Multiple displays were found, but no display id was specified! Defaulting to "
        "the first display found.\n" +
        picture;
    CAndroidRaw shot;
    CAndroidRaw expected;
    ASSERT_TRUE(LoadScreencapRaw(warned, shot));
    ASSERT_TRUE(LoadScreencapRaw(picture, expected));
    EXPECT_EQ(shot.Image(), expected.Image());
}

TEST(ScreencapRaw, MalformedOutputFailsAndKeepsThePicture) {
    const QByteArray good = Screencap(4, 3, 1, 16);
    QByteArray badFormat = Screencap(4, 3, 1, 12);
    // Format 5 lies outside the four formats built above.
    qToLittleEndian(quint32(5), badFormat.data() + 8);
    QByteArray hugeWidth = Screencap(4, 3, 1, 12);
    qToLittleEndian(quint32(100000), hugeWidth.data());
    QByteArray zeroHeight = Screencap(4, 3, 1, 12);
    qToLittleEndian(quint32(0), zeroHeight.data() + 4);
    // A good picture one byte short or one byte over fails, so the data length must match the
    // header exactly.
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", {}},
        {"shorter than a header", good.left(11)},
        {"one byte short", good.chopped(1)},
        {"one byte over", good + '\0'},
        {"a header of 20 bytes", QByteArray(4, '\0') + good},
        {"unknown format", badFormat},
        {"side out of bounds", hugeWidth},
        {"no rows", zeroHeight},
        {"a phone's complaint", QByteArrayLiteral("/system/bin/sh: screencap: not found\n")},
    };
    CAndroidRaw shot;
    // A good load first gives a picture to compare against after each failure.
    ASSERT_TRUE(LoadScreencapRaw(good, shot));
    const QImage before = shot.Image();
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(LoadScreencapRaw(c.data, shot, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(shot.Image(), before) << c.name;
    }
}

}  // namespace
