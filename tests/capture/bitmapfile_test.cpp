/*
 * Checks the BMP writer byte by byte: the file depth each display depth maps to, the header, row
 * padding and bottom-up row order, colour tables for low depths, a round trip through Qt's reader
 * and the reporting of failures. The fixture saves into a temporary folder and reads the whole
 * file back, and U16 and U32 pick little-endian header fields out of those bytes by offset.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "capture/bitmapfile.h"

using namespace kf;

namespace {

// b must hold at least at + 4 bytes.
quint32 U32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 U16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

class BitmapFileTest : public ::testing::Test {
protected:
    // Every call writes the same shot.bmp, replacing the previous file; a failed save only fails
    // an expectation, and whatever can then be read, possibly nothing, is returned.
    QByteArray Save(const QImage& image, int displayDepth) {
        const QString path = m_dir.filePath(QStringLiteral("shot.bmp"));
        QString error;
        EXPECT_TRUE(SaveBitmapToFile(image, path, displayDepth, &error)) << error.toStdString();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    QTemporaryDir m_dir;
};

// Rows of distinct colours, so that a flipped or shifted row shows.
QImage Sample(int width, int height) {
    // Pixel (2, 3) is (74, 159, 6): each channel keeps only the low byte of its product.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb((x * 37) & 0xFF, (y * 53) & 0xFF, (x * y) & 0xFF));
        }
    }
    return image;
}

}  // namespace

// Depths round up to the nearest of 1, 4, 8, 24 and 32, so a 16-bit display is written at 24 bits.
TEST(BitmapFileDepthTest, RoundsUpToAFileDepth) {
    const std::pair<int, int> cases[] = {{1, 1},   {2, 4},   {4, 4},   {5, 8},   {8, 8},
                                         {15, 24}, {16, 24}, {24, 24}, {25, 32}, {32, 32}};
    for (auto [display, file] : cases) {
        EXPECT_EQ(BitmapFileDepth(display), file) << display;
    }
}

TEST_F(BitmapFileTest, SixteenBitDisplayWritesTheDocumentedLayout) {
    const QByteArray bmp = Save(Sample(320, 480), 16);
    // Rows of 320 * 3 = 960 bytes are already a multiple of 4, so there is no padding and the size
    // is 54 + 480 * 960 = 460854.
    ASSERT_EQ(bmp.size(), 460854);
    EXPECT_EQ(U16(bmp, 0), 0x4D42);
    EXPECT_EQ(U32(bmp, 2), 460854u);
    EXPECT_EQ(U32(bmp, 6), 0u);  // reserved words
    // Pixels follow the 14-byte file header and the 40-byte information header.
    EXPECT_EQ(U32(bmp, 10), 54u);
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ(U32(bmp, 18), 320u);
    EXPECT_EQ(U32(bmp, 22), 480u);
    EXPECT_EQ(U16(bmp, 26), 1);
    EXPECT_EQ(U16(bmp, 28), 24);
    // Compression, image size, both resolutions and both colour counts are all zero.
    for (int at = 30; at < 54; at += 4) {
        EXPECT_EQ(U32(bmp, at), 0u) << at;
    }
}

TEST_F(BitmapFileTest, TinyPictureByteForByte) {
    // 3 x 2 at 24 bits: 9 bytes of pixels and 3 of padding per row, bottom row first.
    QImage image(3, 2, QImage::Format_RGB32);
    const QRgb top[] = {qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9)};
    const QRgb bottom[] = {qRgb(10, 11, 12), qRgb(13, 14, 15), qRgb(16, 17, 18)};
    for (int x = 0; x < 3; ++x) {
        image.setPixel(x, 0, top[x]);
        image.setPixel(x, 1, bottom[x]);
    }
    const std::string expected =
        "424d"      // BM
        "4e000000"  // file size 78
        "00000000"  // reserved
        "36000000"  // pixels at 54
        "28000000"
        "03000000"
        "02000000"
        "0100"
        "1800"                                              // 40, 3 x 2, 1 plane, 24 bits
        "000000000000000000000000000000000000000000000000"  // the rest of the header
        "0c0b0a"
        "0f0e0d"
        "121110"
        "000000"  // bottom row
        "030201"
        "060504"
        "090807"
        "000000";  // top row
    // Rows of 9 bytes pad to 12, so the file is 54 + 24 = 78 bytes, and qRgb(10, 11, 12) is stored
    // as 0c 0b 0a.
    EXPECT_EQ(Save(image, 24).toHex().toStdString(), expected);

    // 32 bits: blue, green, red and a zero byte.
    const QByteArray bmp32 = Save(image, 32);
    // Four bytes a pixel need no padding: 3 * 4 = 12 bytes a row, 24 for both rows.
    ASSERT_EQ(bmp32.size(), 54 + 24);
    EXPECT_EQ(bmp32.mid(54, 12).toHex(), QByteArray("0c0b0a000f0e0d0012111000"));
}

TEST_F(BitmapFileTest, PalettedDisplaysGetATableAndPackedRows) {
    const QByteArray bmp8 = Save(Sample(320, 480), 8);
    // A 256-entry table of 4-byte colours puts the pixels at 54 + 1024 = 1078, and 320 one-byte
    // pixels fill a row with no padding.
    EXPECT_EQ(U32(bmp8, 10), 1078u);
    EXPECT_EQ(bmp8.size(), 1078 + 320 * 480);
    EXPECT_EQ(U16(bmp8, 28), 8);

    // 1 bit: black, white, black, white, white packs to 0101 1000, the row padded to 4 bytes.
    QImage stripes(5, 1, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 255, 255),
                            qRgb(255, 255, 255)};
    for (int x = 0; x < 5; ++x) {
        stripes.setPixel(x, 0, colours[x]);
    }
    const QByteArray bmp1 = Save(stripes, 1);
    // Two 4-byte table entries, then the row's 5 bits packed into one byte and padded to 4.
    ASSERT_EQ(bmp1.size(), 54 + 8 + 4);
    EXPECT_EQ(U32(bmp1, 10), 62u);
    EXPECT_EQ(bmp1.mid(54, 8).toHex(), QByteArray("00000000ffffff00"));
    EXPECT_EQ(bmp1.mid(62).toHex(), QByteArray("58000000"));

    // 4 bits: two pixels a byte, the left one in the high half.
    const QByteArray bmp4 = Save(stripes, 4);
    // Sixteen table entries put the pixels at 54 + 64 = 118; with black at index 0 and white at
    // 15, the five pixels give 0f 0f f0 and one zero byte of padding.
    ASSERT_EQ(bmp4.size(), 54 + 64 + 4);
    EXPECT_EQ(bmp4.mid(118).toHex(), QByteArray("0f0ff000"));
}

TEST_F(BitmapFileTest, ReadsBackUpright) {
    const QImage image = Sample(7, 5);
    // 16 bits is saved at 24 and so compares exactly; the loaded picture is converted because its
    // format need not be RGB32.
    for (int display : {16, 24, 32}) {
        Save(image, display);
        const QImage back(m_dir.filePath(QStringLiteral("shot.bmp")));
        ASSERT_FALSE(back.isNull()) << display;
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image) << display;
    }
}

TEST_F(BitmapFileTest, FailuresAreReported) {
    QString error;
    // A null image also leaves no file behind.
    EXPECT_FALSE(SaveBitmapToFile(QImage(), m_dir.filePath(QStringLiteral("a.bmp")), 24, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("a.bmp"))));

    error.clear();
    EXPECT_FALSE(SaveBitmapToFile(Sample(2, 2), m_dir.filePath(QStringLiteral("no/such/a.bmp")), 24,
                                  &error));
    EXPECT_TRUE(error.contains(QLatin1String("no/such/a.bmp")));
    // Every format names the file it could not write.
    for (const char* name : {"no/such/a.png", "no/such/a.jpg", "no/such/a"}) {
        error.clear();
        EXPECT_FALSE(SaveScreenshotFile(Sample(2, 2), m_dir.filePath(QLatin1String(name)), &error));
        EXPECT_TRUE(error.contains(QLatin1String(name))) << error.toStdString();
    }

    // Replacing keeps the old file until the new one is complete, then replaces it whole.
    const QString path = m_dir.filePath(QStringLiteral("b.bmp"));
    ASSERT_TRUE(SaveBitmapToFile(Sample(320, 480), path, 32));
    ASSERT_TRUE(SaveBitmapToFile(Sample(2, 2), path, 24));
    // 2 x 2 at 24 bits has 6-byte rows padded to 8, so 54 + 16 bytes; nothing of the larger 32-bit
    // file written first remains.
    EXPECT_EQ(QFile(path).size(), 54 + 2 * 8);
}
