/*
 * Tests CAndroidRaw, which turns a raw framebuffer dump of 16-, 24- or 32-bit pixels into an
 * image, using made-up frames. The helpers build pages of little-endian 16-bit words and read the
 * blue, green and red bytes of a converted 24-bit pixel. The tests cover how RGB565 is widened,
 * the byte-order flag, which page is taken, refused frames that leave the old picture in place,
 * loading from a file, the bitmap description and header checks, and every 16-bit value.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "capture/androidraw.h"

using namespace kf;

namespace {

// A framebuffer of `pages` pages, each pixel given by fill(page, x, y) as a 16-bit word.
QByteArray Frame16(int width, int height, int pages, quint16 (*fill)(int, int, int)) {
    // Size is width × height × 2 bytes per page, times the number of pages, computed in qsizetype.
    // For example, 5×3 with 2 pages gives 60 bytes.
    QByteArray data(qsizetype(width) * height * 2 * pages, '\0');
    auto* out = reinterpret_cast<uchar*>(data.data());
    for (int p = 0; p < pages; ++p) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Pages follow one another, each holding rows from the top, with every word
                // written low byte first.
                qToLittleEndian(fill(p, x, y), out);
                out += 2;
            }
        }
    }
    return data;
}

// Blue, green, red bytes of a converted 24-bit pixel.
std::array<int, 3> Bgr(const QImage& image, int x, int y) {
    // Assumes 3 bytes per pixel, which holds for the converted 24-bit image. constScanLine takes
    // care of any row padding.
    const uchar* p = image.constScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

}  // namespace

// Each channel moves to 8 bits by a left shift alone, with no copied high bits. So 0xFFFF gives
// 248, 252, 248, and 0x0821, whose red, green and blue fields are each 1, gives 8, 4, 8.
TEST(AndroidRawTest, Rgb565WidensByShiftingOnly) {
    struct Case {
        quint16 word;
        std::array<int, 3> bgr;
    };
    const Case cases[] = {
        {0xFFFF, {248, 252, 248}}, {0xF800, {0, 0, 248}}, {0x07E0, {0, 252, 0}},
        {0x001F, {248, 0, 0}},     {0x0000, {0, 0, 0}},   {0x0821, {8, 4, 8}},
    };
    const int n = int(std::size(cases));
    QByteArray frame(n * 2, '\0');
    for (int i = 0; i < n; ++i) {
        qToLittleEndian(cases[i].word, frame.data() + 2 * i);
    }
    CAndroidRaw raw;
    // One row of n pixels at 16 bits.
    ASSERT_TRUE(raw.LoadRawFrameData(frame, n, 1, 16, true));
    // 16-bit frames come out as 24-bit images.
    EXPECT_EQ(raw.Image().depth(), 24);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(Bgr(raw.Image(), i, 0), cases[i].bgr) << "word " << std::hex << cases[i].word;
    }
}

// With the flag true, the bytes of a 32-bit pixel 11 22 33 44 stay as blue, green, red, and the
// fourth byte is unused, so red is 0x33. With false, the first byte becomes red. 24-bit pixels
// follow the same rule.
TEST(AndroidRawTest, ByteOrderOf32And24BitPixels) {
    const char pixel32[] = {0x11, 0x22, 0x33, 0x44};
    CAndroidRaw raw;
    ASSERT_TRUE(raw.LoadRawFrameData(QByteArrayView(pixel32, 4), 1, 1, 32, true));
    EXPECT_EQ(raw.Image().pixel(0, 0), qRgb(0x33, 0x22, 0x11));  // bytes stay blue, green, red
    const uchar* bytes = raw.Image().constBits();
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[2], 0x33);
    ASSERT_TRUE(raw.LoadRawFrameData(QByteArrayView(pixel32, 4), 1, 1, 32, false));
    EXPECT_EQ(raw.Image().pixel(0, 0), qRgb(0x11, 0x22, 0x33));
    // After the swap, the first stored byte is the blue one, 0x33.
    EXPECT_EQ(raw.Image().constBits()[0], 0x33);

    ASSERT_TRUE(raw.LoadRawFrameData(QByteArrayView(pixel32, 3), 1, 1, 24, true));
    EXPECT_EQ(raw.Image().pixel(0, 0), qRgb(0x33, 0x22, 0x11));
    ASSERT_TRUE(raw.LoadRawFrameData(QByteArrayView(pixel32, 3), 1, 1, 24, false));
    EXPECT_EQ(raw.Image().pixel(0, 0), qRgb(0x11, 0x22, 0x33));
}

TEST(AndroidRawTest, TakesTheSecondPageOrTheOnlyOne) {
    // Page 0 is black, page 1 white; each page's top row is red, so rows show up upright.
    auto fill = [](int page, int, int y) -> quint16 {
        // Page 0 is black and page 1 is white, and both have a red top row.
        return y == 0 ? 0xF800 : (page == 0 ? 0x0000 : 0xFFFF);
    };
    const QByteArray twoPages = Frame16(5, 3, 2, fill);
    CAndroidRaw raw;
    ASSERT_TRUE(raw.LoadRawFrameData(twoPages, 5, 3, 16, true));
    // White at the bottom-right corner shows that page 1 was taken.
    EXPECT_EQ(Bgr(raw.Image(), 4, 2), (std::array<int, 3>{248, 252, 248}));
    // Red at (0,0) shows that the top row stays on top.
    EXPECT_EQ(Bgr(raw.Image(), 0, 0), (std::array<int, 3>{0, 0, 248}));

    // More than two pages: still the second.
    ASSERT_TRUE(raw.LoadRawFrameData(twoPages + QByteArray(7, '\x55'), 5, 3, 16, true));
    EXPECT_EQ(Bgr(raw.Image(), 4, 2), (std::array<int, 3>{248, 252, 248}));

    // One page, and one and a half: the first page, which is complete.
    for (qsizetype size : {30, 45}) {
        ASSERT_TRUE(raw.LoadRawFrameData(twoPages.left(size), 5, 3, 16, true)) << size;
        EXPECT_EQ(Bgr(raw.Image(), 4, 2), (std::array<int, 3>{0, 0, 0})) << size;
    }
}

// After a good load, each bad call must return false with an error and leave the image untouched,
// which an unchanged cacheKey shows.
TEST(AndroidRawTest, BadFramesFailAndKeepThePicture) {
    CAndroidRaw raw;
    const QByteArray good = Frame16(4, 4, 2, [](int, int, int) -> quint16 { return 0xF800; });
    ASSERT_TRUE(raw.LoadRawFrameData(good, 4, 4, 16, true));
    const qint64 before = raw.Image().cacheKey();

    struct Case {
        const char* what;
        QByteArray data;
        int width, height, depth;
    };
    // A 4×4 16-bit page needs 32 bytes, so 31 is short. The large, zero and negative sizes fail on
    // size, and depths 8 and 12 are refused.
    const Case cases[] = {
        {"less than a page", good.left(31), 4, 4, 16},
        {"empty file", QByteArray(), 4, 4, 16},
        {"huge screen", good, 65535, 65535, 32},
        {"one side too large", good, kMaxScreenSide + 1, 1, 16},
        {"zero width", good, 0, 4, 16},
        {"negative height", good, 4, -4, 16},
        {"8 bits", good, 4, 4, 8},
        {"12 bits", good, 4, 4, 12},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(raw.LoadRawFrameData(c.data, c.width, c.height, c.depth, true, &error))
            << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(raw.Image().cacheKey(), before) << c.what;
    }

    QString error;
    // The error for a file that cannot be read names its path.
    EXPECT_FALSE(raw.LoadRawFrame(QStringLiteral("/nonexistent/fb0"), 4, 4, 16, true, &error));
    EXPECT_TRUE(error.contains(QLatin1String("/nonexistent/fb0")));
    EXPECT_EQ(raw.Image().cacheKey(), before);
}

TEST(AndroidRawTest, LoadsFromFileWithPaddedRows) {
    // Width 3 at 24 bits: 9 pixel bytes in rows of 12.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fb0"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the pixel at (2,1) of page 1 is blue (0x001F); everything else is black.
    file.write(Frame16(3, 2, 2, [](int page, int x, int y) -> quint16 {
        return page == 1 && x == 2 && y == 1 ? 0x001F : 0x0000;
    }));
    file.close();
    CAndroidRaw raw;
    ASSERT_TRUE(raw.LoadRawFrame(path, 3, 2, 16, true));
    // Three 24-bit pixels make 9 bytes, stored in 12-byte rows.
    ASSERT_EQ(raw.Image().bytesPerLine(), 12);
    EXPECT_EQ(raw.Image().pixel(2, 1), qRgb(0, 0, 248));
    EXPECT_EQ(raw.Image().pixel(0, 1), qRgb(0, 0, 0));
}

TEST(AndroidRawTest, DescriptionGivesUprightCopies) {
    const uchar rows[] = {0x00, 0x00, 0xFF, /* top: red */ 0xFF, 0x00, 0x00 /* bottom: blue */};
    CAndroidRaw raw;
    // Input rows are packed 3 bytes each in blue, green, red order, so 00 00 FF is red and FF 00
    // 00 is blue.
    ASSERT_TRUE(raw.CreateFromBits(1, 2, 24, rows));
    BitmapDescription d;
    ASSERT_TRUE(raw.GetObject(d));
    EXPECT_EQ(d.bmWidth, 1);
    EXPECT_EQ(d.bmHeight, 2);  // positive, top row first in memory
    EXPECT_EQ(d.bmWidthBytes, 4);
    EXPECT_EQ(d.bmPlanes, 1);
    EXPECT_EQ(d.bmBitsPixel, 24);
    // Wraps the described bits and copies them, so the checks read from their own memory.
    const QImage copy =
        QImage(d.bmBits, d.bmWidth, d.bmHeight, d.bmWidthBytes, QImage::Format_BGR888).copy();
    EXPECT_EQ(copy.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(copy.pixel(0, 1), qRgb(0, 0, 255));

    // A copy of the holder keeps its picture when the holder gets a new one.
    const CAndroidRaw earlier = raw;
    const uchar flipped[] = {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};
    ASSERT_TRUE(raw.CreateFromBits(1, 2, 24, flipped));
    EXPECT_EQ(earlier.Image().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(raw.Image().pixel(0, 0), qRgb(0, 0, 255));
}

TEST(AndroidRawTest, HeaderAndCopyChecks) {
    // Palette sizes are 2, 16 and 256 for 1, 4 and 8 bits, and 0 for 16, 24 and 32 bits.
    EXPECT_EQ(CAndroidRaw::ColorTableEntries(1), 2);
    EXPECT_EQ(CAndroidRaw::ColorTableEntries(4), 16);
    EXPECT_EQ(CAndroidRaw::ColorTableEntries(8), 256);
    for (int depth : {16, 24, 32}) {
        EXPECT_EQ(CAndroidRaw::ColorTableEntries(depth), 0);
    }

    CAndroidRaw raw;
    // An empty holder has nothing to describe; make_unique only provides a writable target.
    EXPECT_FALSE(raw.GetObject(*std::make_unique<BitmapDescription>()));
    // SetBits returns the number of bytes copied, and copies none while no picture is held.
    EXPECT_EQ(raw.SetBits(4, "abcd"), 0);  // nothing held

    BitmapInfoHeader header;
    header.biWidth = 2;
    header.biHeight = 2;
    header.biBitCount = 32;
    // A 2×2 32-bit picture made without bits comes out black.
    ASSERT_TRUE(raw.CreateFromInfo(header, nullptr));
    EXPECT_EQ(raw.Image().pixel(1, 1), qRgb(0, 0, 0));
    const QByteArray big(64, '\x7f');
    // A 2×2 32-bit picture holds 16 bytes, so only 16 of the 64 bytes are copied.
    EXPECT_EQ(raw.SetBits(big.size(), big.constData()), 16);  // never past the picture
    EXPECT_EQ(raw.SetBits(4, nullptr), 0);

    // Each header differs from the good one in a single field, which alone must get it refused: 8
    // bits, 16 bits, width 0 or 2 planes.
    for (auto [bits, width, planes] : {std::tuple{8, 2, 1}, {16, 2, 1}, {32, 0, 1}, {32, 2, 2}}) {
        BitmapInfoHeader bad = header;
        bad.biBitCount = quint16(bits);
        bad.biWidth = width;
        bad.biPlanes = quint16(planes);
        EXPECT_FALSE(raw.CreateFromInfo(bad, nullptr)) << bits << ' ' << width << ' ' << planes;
    }
    // Creating from bits without any bits is refused.
    EXPECT_FALSE(raw.CreateFromBits(2, 2, 24, nullptr));
}

TEST(AndroidRawTest, EveryPixelValueAtEveryPositionInARow) {
    // Every 16-bit word once, in rows of an odd width so that each row ends part-way through
    // the converter's blocks of pixels.
    constexpr int kWidth = 251;
    // 65536 / 251 = 261 rows hold only 65511 pixels, so one more row gives 65762 and every value
    // fits.
    constexpr int kHeight = 65536 / kWidth + 1;
    QByteArray frame(kWidth * kHeight * 2, '\0');
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // Multiplying by an odd number modulo 65536 reaches every 16-bit value.
        qToLittleEndian(quint16(i * 40503u), frame.data() + 2 * i);  // odd factor: a permutation
    }
    CAndroidRaw raw;
    ASSERT_TRUE(raw.LoadRawFrameData(frame, kWidth, kHeight, 16, true));
    int wrong = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const unsigned v = quint16(i * 40503u);
        // The same rule as above: blue is the low 5 bits shifted left by 3, green the middle 6
        // shifted by 2, and red the top 5 shifted by 3.
        const std::array<int, 3> want{int((v & 0x1F) << 3), int(((v >> 5) & 0x3F) << 2),
                                      int(((v >> 11) & 0x1F) << 3)};
        // Counts mismatches instead of checking each pixel, so a fault gives one failure rather
        // than thousands.
        wrong += Bgr(raw.Image(), i % kWidth, i / kWidth) != want;
    }
    EXPECT_EQ(wrong, 0);

    // 32 and 24 bits, both orders, odd width.
    QByteArray bytes(13 * 3 * 4, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i * 37 + 11);
    }
    for (int depth : {24, 32}) {
        for (bool keep : {true, false}) {
            // left keeps exactly one page for each depth: 117 bytes at 24 bits and 156 at 32 bits.
            ASSERT_TRUE(raw.LoadRawFrameData(bytes.left(13 * 3 * depth / 8), 13, 3, depth, keep));
            for (int p = 0; p < 13 * 3; ++p) {
                // s points to the first byte of pixel p. With the flag true that byte is blue;
                // otherwise it is red.
                const auto* s = reinterpret_cast<const uchar*>(bytes.constData()) + p * depth / 8;
                const QRgb want = keep ? qRgb(s[2], s[1], s[0]) : qRgb(s[0], s[1], s[2]);
                ASSERT_EQ(raw.Image().pixel(p % 13, p / 13), want) << depth << keep << p;
            }
        }
    }
}
