/*
 * Tests parsing of the text printed by the phone's ioctl tool after it reads 28 bytes of screen
 * information. The hex bytes after a buf: marker, on the marker's own line, give the width from
 * bytes 0 to 3, the height from 4 to 7 and the depth from 24 to 27, all little-endian. Every
 * rejected input must set an error and leave the geometry as it was.
 */
#include <gtest/gtest.h>

#include "capture/framebuffergeometry.h"

using namespace kf;

namespace {

// What the phone's ioctl tool prints for 28 bytes of screen information.
QString IoctlOutput(const QString& bytes) {
    return QStringLiteral("sending ioctl 0x4600") + QStringLiteral(" 0x00").repeated(28) +
           QStringLiteral("\r\nreturn buf: ") + bytes + QStringLiteral("\r\n");
}

// 40 01 is 0x140, 320, and e0 01 is 0x1e0, 480. Each byte takes three characters, so byte n starts
// at character 3n and the depth byte at 72, where the cases below edit it.
const QString k320x480x16 = QStringLiteral(
    "40 01 00 00 e0 01 00 00 40 01 00 00 c0 03 00 00 00 00 00 00 00 00 00 00 10 00 00 00");

}  // namespace

TEST(FramebufferGeometryTest, ReadsWidthHeightAndDepth) {
    struct Case {
        QString output;
        int width, height, depth;
    };
    // In the second case 38 04 reads as 1080, 60 09 as 2400 and 20 as 32 bits.
    const Case cases[] = {
        {IoctlOutput(k320x480x16), 320, 480, 16},
        // Upper-case digits, no blanks, nothing around the marker.
        {QStringLiteral("buf:38040000600900000000000000000000000000000000000020"), 1080, 2400, 32},
        // Bytes on the line after the marker, with tabs.
        {QStringLiteral("return buf:\r\n\t40 01 00 00 E0 01 00 00 ") +
             QStringLiteral("00 ").repeated(16) + QStringLiteral("18 00 00 00"),
         320, 480, 24},
        // A depth outside the converted ones still parses; the caller decides.
        {IoctlOutput(QString(k320x480x16).replace(72, 2, QStringLiteral("0c"))), 320, 480, 12},
    };
    for (const Case& c : cases) {
        FramebufferGeometry g;
        QString error;
        ASSERT_TRUE(ParseFramebufferGeometry(c.output, g, &error)) << error.toStdString();
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.bitsPerPixel, c.depth);
    }
}

TEST(FramebufferGeometryTest, RejectsShortGarbledAndHugeOutput) {
    // left(71) ends just after byte 23, so the depth word is missing; widths of 8193 and 0 are
    // both refused.
    const QString cases[] = {
        QString(), QStringLiteral("ioctl 0x4600 failed, -1\r\n"),
        QStringLiteral("error: device offline\n"),
        QStringLiteral("/system/bin/sh: ioctl: not found\r\n"),
        IoctlOutput(k320x480x16.left(71)),  // depth byte cut off
        IoctlOutput(QStringLiteral("40 01")),
        IoctlOutput(QString(k320x480x16).replace(0, 2, QStringLiteral("zz"))),
        IoctlOutput(QString(k320x480x16).replace(72, 2, QStringLiteral("-1"))),
        // The bytes must be on the marker's line, not further down.
        QStringLiteral("buf: 40 01 00 00\r\ne0 01 00 00") + QStringLiteral(" 00").repeated(20),
        IoctlOutput(QStringLiteral("ff ff 00 00 ff ff 00 00") + QStringLiteral(" 00").repeated(16) +
                    QStringLiteral(" 20 00 00 00")),  // 65535 x 65535 x 32
        IoctlOutput(QStringLiteral("01 20 00 00 10 00 00 00") + QStringLiteral(" 00").repeated(16) +
                    QStringLiteral(" 10 00 00 00")),                               // 8193 wide
        IoctlOutput(QString(k320x480x16).replace(0, 5, QStringLiteral("00 00"))),  // 0 wide
    };
    for (const QString& output : cases) {
        // Sevens mark values the parser must not touch when it fails.
        FramebufferGeometry g{7, 7, 7};
        QString error;
        EXPECT_FALSE(ParseFramebufferGeometry(output, g, &error)) << output.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(g.width, 7) << "geometry left as it was";
    }
    // 8192 by 8192 is accepted where 8193 was refused.
    FramebufferGeometry g;
    EXPECT_TRUE(ParseFramebufferGeometry(
        IoctlOutput(QStringLiteral("00 20 00 00 00 20 00 00") + QStringLiteral(" 00").repeated(16) +
                    QStringLiteral(" 20 00 00 00")),
        g));
    EXPECT_EQ(g.width, 8192);
}
