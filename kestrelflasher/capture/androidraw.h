#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

namespace kf {

// Largest screen side the program accepts from a phone. Bounds every allocation made from a
// geometry the phone reported (8192 x 8192 x 4 bytes = 256 MiB at worst).
constexpr int kMaxScreenSide = 8192;

// The 40-byte bitmap information header, fields as the BMP format names them.
struct BitmapInfoHeader {
    quint32 biSize = 40;
    qint32 biWidth = 0;
    qint32 biHeight = 0;  // positive: the file stores the bottom row first
    quint16 biPlanes = 1;
    quint16 biBitCount = 0;
    quint32 biCompression = 0;
    quint32 biSizeImage = 0;
    qint32 biXPelsPerMeter = 0;
    qint32 biYPelsPerMeter = 0;
    quint32 biClrUsed = 0;
    quint32 biClrImportant = 0;
};

// What GetObject reports about the held picture. Rows lie top row first, bmWidthBytes apart, so
// whoever copies from this description gets the screen upright.
struct BitmapDescription {
    int bmType = 0;
    int bmWidth = 0;
    int bmHeight = 0;
    int bmWidthBytes = 0;
    int bmPlanes = 1;
    int bmBitsPixel = 0;
    const uchar* bmBits = nullptr;
};

// The latest screenshot of the phone, always upright. Holds a QImage, so copies are cheap and
// share the pixels until one of them changes; a copy taken by another thread never sees a
// picture being replaced.
//
// Pixel layouts: 24 bits = bytes blue, green, red (QImage::Format_BGR888); 32 bits = bytes
// blue, green, red, 0xFF (QImage::Format_RGB32). Rows are padded to 4 bytes.
class CAndroidRaw {
public:
    // Converts one page of a raw framebuffer file (16, 24 or 32 bits per pixel) and holds it.
    // The second page is taken when the file holds two, the first when it holds one; a shorter
    // file, an unreadable one or a geometry out of bounds fails and keeps the held picture.
    // keepOrder: take 24/32-bit pixels' bytes as they stand (blue first); false swaps the first
    // and third byte.
    bool LoadRawFrame(const QString& path, int width, int height, int bitsPerPixel, bool keepOrder,
                      QString* error = nullptr);
    // The same for a file already in memory (whole framebuffer, both pages).
    bool LoadRawFrameData(QByteArrayView file, int width, int height, int bitsPerPixel,
                          bool keepOrder, QString* error = nullptr);

    // Holds a new picture of 24 or 32 bits from packed rows (width x bytes per pixel each, top
    // row first).
    bool CreateFromBits(int width, int height, int bitsPerPixel, const uchar* packedRows);
    // Holds a new picture described by the header; bits are in the picture's own layout (rows
    // padded to 4 bytes, top row first), or null for a black picture. False for a header this
    // class cannot hold (only 24 and 32 bits, sides 1..kMaxScreenSide).
    bool CreateFromInfo(const BitmapInfoHeader& header, const uchar* bits);
    // Entries of the colour table that goes with a depth: 2, 16 or 256 up to 8 bits, else 0.
    static int ColorTableEntries(int bitsPerPixel);
    // Copies up to count bytes into the held picture's pixels; returns how many were copied
    // (0 for a null source or no picture; never more than the picture holds).
    qsizetype SetBits(qsizetype count, const void* source);
    bool GetObject(BitmapDescription& out) const;

    const QImage& Image() const { return m_image; }
    void SetImage(const QImage& image) { m_image = image; }
    bool IsNull() const { return m_image.isNull(); }

private:
    QImage m_image;
};

}  // namespace kf
