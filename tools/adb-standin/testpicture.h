#pragma once

// The picture a stand-in phone shows, shared with the tests that check what the program made
// of it. Header-only and free of the program's code, so both sides compute it independently of
// the converter under test.

#include <QByteArray>
#include <QtEndian>

namespace standin {

struct TestColour {
    int red, green, blue;
};

// Page 1 is the picture on the screen; page 0, the one being drawn, is its negative, so taking
// the wrong page shows. Every row and column differs from its neighbours and the channels
// differ from one another, so a flip, a shift or a swap shows too.
inline TestColour TestPicturePixel(int page, int x, int y) {
    const TestColour c{(x * 5 + y) & 0xFF, (y * 3 + 17) & 0xFF, (x ^ (y * 7)) & 0xFF};
    return page == 1 ? c : TestColour{255 - c.red, 255 - c.green, 255 - c.blue};
}

// Both pages of the framebuffer as the phone holds them: 16 bits RGB565 little-endian; 24 and 32
// bits blue, green, red (and 0xFF) or, with redFirst, red, green, blue. Empty for other depths.
inline QByteArray TestFramebuffer(int width, int height, int depth, bool redFirst) {
    if (depth != 16 && depth != 24 && depth != 32) {
        return {};
    }
    const int bytes = depth / 8;
    QByteArray data(qsizetype(width) * height * bytes * 2, '\0');
    auto* out = reinterpret_cast<uchar*>(data.data());
    for (int page = 0; page < 2; ++page) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x, out += bytes) {
                const TestColour c = TestPicturePixel(page, x, y);
                if (depth == 16) {
                    qToLittleEndian(
                        quint16(((c.red >> 3) << 11) | ((c.green >> 2) << 5) | (c.blue >> 3)), out);
                    continue;
                }
                out[0] = uchar(redFirst ? c.red : c.blue);
                out[1] = uchar(c.green);
                out[2] = uchar(redFirst ? c.blue : c.red);
                if (depth == 32) {
                    out[3] = 0xFF;
                }
            }
        }
    }
    return data;
}

}  // namespace standin
