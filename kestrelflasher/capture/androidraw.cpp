/*
 * Turns a raw framebuffer dump taken from an Android phone into a QImage held in m_image, and lets
 * callers build or fill that picture from bitmap-style headers and bytes. LoadRawFrame checks the
 * geometry and reads one page of the file. It hands that page to LoadRawFrameData, which converts
 * it through ConvertFramePage and replaces m_image only on success. CreateFromInfo, CreateFromBits
 * and SetBits build the picture from a header or from packed rows, and GetObject describes it in
 * bitmap terms.
 */
#include "capture/androidraw.h"

#include <QFile>
#include <cstring>

#include "capture/pixelconvert.h"
#include "platform/failtext.h"
#include "platform/trace.h"

namespace kf {
namespace {

bool TraceFail(QString* error, const QString& message) {
    Trace(QStringLiteral("screenshot: ") + message);
    return Fail(error, message);
}

bool SideInBounds(int side) {
    return side >= 1 && side <= kMaxScreenSide;
}

BitmapInfoHeader HeaderFor(int width, int height, int bitsPerPixel) {
    BitmapInfoHeader header;
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = quint16(bitsPerPixel);
    return header;
}

// A picture of the header's size and depth, or a null one when this class cannot hold it.
QImage NewImage(const BitmapInfoHeader& header) {
    // Accepts only an uncompressed, single-plane header of size 40 with sides in bounds and 24 or
    // 32 bits per pixel; 24 maps to BGR888 and 32 to RGB32.
    if (header.biSize != 40 || header.biPlanes != 1 || header.biCompression != 0 ||
        !SideInBounds(header.biWidth) || !SideInBounds(header.biHeight)) {
        return {};
    }
    QImage::Format format = QImage::Format_Invalid;
    if (header.biBitCount == 24) {
        format = QImage::Format_BGR888;
    } else if (header.biBitCount == 32) {
        format = QImage::Format_RGB32;
    } else {
        return {};
    }
    // QImage gives a null picture when the memory cannot be allocated, and callers treat that like
    // a rejected header.
    return QImage(header.biWidth, header.biHeight, format);
}

// Checks a geometry the phone reported and gives the size of one page in bytes.
bool PageSize(int width, int height, int bitsPerPixel, qint64& page, QString* error) {
    if (!SideInBounds(width) || !SideInBounds(height)) {
        return TraceFail(
            error, QStringLiteral("screen size %1 x %2 out of bounds").arg(width).arg(height));
    }
    if (BitmapDepthForFramebufferDepth(bitsPerPixel) == 0) {
        return TraceFail(error,
                         QStringLiteral("%1 bits per pixel are not converted").arg(bitsPerPixel));
    }
    // Computed in 64 bits: 1080 x 2400 at 32 bits per pixel is 1080*2400*4 = 10,368,000 bytes.
    page = qint64(width) * height * (bitsPerPixel / 8);
    return true;
}

// The phone draws into one page while it shows the other; the second page is the one the
// picture is taken from. A file of a single page (no double buffering) gives its only page;
// a shorter one gives none.
bool PageOffset(qint64 fileSize, qint64 page, qint64& offset, QString* error) {
    if (fileSize < page) {
        return TraceFail(error, QStringLiteral("framebuffer copy holds %1 bytes, one page needs %2")
                                    .arg(fileSize)
                                    .arg(page));
    }
    // With a 10,368,000-byte page, a 20,736,000-byte file gives offset 10,368,000, and a
    // 15,000,000-byte file gives 0.
    offset = fileSize >= 2 * page ? page : 0;
    return true;
}

QImage ConvertedPage(const uchar* page, int width, int height, int bitsPerPixel, bool keepOrder) {
    QImage image = NewImage(HeaderFor(width, height, BitmapDepthForFramebufferDepth(bitsPerPixel)));
    if (!image.isNull()) {
        ConvertFramePage(page, width, height, bitsPerPixel, keepOrder, image);
    }
    return image;
}

}  // namespace

bool CAndroidRaw::LoadRawFrame(const QString& path, int width, int height, int bitsPerPixel,
                               bool keepOrder, QString* error) {
    qint64 page = 0;
    qint64 offset = 0;
    // The geometry is checked before the file is opened, so a bad size fails without touching the
    // disk.
    if (!PageSize(width, height, bitsPerPixel, page, error)) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return TraceFail(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    }
    if (!PageOffset(file.size(), page, offset, error)) {
        return false;
    }
    // Read, not mapped: another adb run rewriting the file meanwhile then gives a short read,
    // where a mapping would fault.
    QByteArray bytes(page, Qt::Uninitialized);
    // Only the chosen page is read. A read shorter than a page, with no file error, means the file
    // shrank after its size was taken.
    if (!file.seek(offset) || file.read(bytes.data(), page) != page) {
        return TraceFail(error, QStringLiteral("cannot read a page of %1: %2")
                                    .arg(path, file.error() ? file.errorString()
                                                            : QStringLiteral("the file shrank")));
    }
    return LoadRawFrameData(bytes, width, height, bitsPerPixel, keepOrder, error);
}

bool CAndroidRaw::LoadRawFrameData(QByteArrayView file, int width, int height, int bitsPerPixel,
                                   bool keepOrder, QString* error) {
    qint64 page = 0;
    qint64 offset = 0;
    if (!PageSize(width, height, bitsPerPixel, page, error) ||
        !PageOffset(file.size(), page, offset, error)) {
        return false;
    }
    QImage image = ConvertedPage(reinterpret_cast<const uchar*>(file.data()) + offset, width,
                                 height, bitsPerPixel, keepOrder);
    if (image.isNull()) {
        return TraceFail(
            error, QStringLiteral("out of memory for a %1 x %2 picture").arg(width).arg(height));
    }
    // m_image changes only here, so a failed load leaves the previous picture in place.
    m_image = std::move(image);
    return true;
}

bool CAndroidRaw::CreateFromBits(int width, int height, int bitsPerPixel, const uchar* packedRows) {
    if (!packedRows || !CreateFromInfo(HeaderFor(width, height, bitsPerPixel), nullptr)) {
        return false;
    }
    // QImage pads each row to a multiple of 4 bytes: width 1079 at 24 bits gives packed rows of
    // 3237 bytes and a stride of 3240.
    const qsizetype packed = qsizetype(width) * (bitsPerPixel / 8);
    const qsizetype stride = m_image.bytesPerLine();
    if (packed == stride) {
        // With no padding, the rows are copied in one block; the result is true only when the
        // whole picture was filled.
        return SetBits(stride * height, packedRows) == stride * height;
    }
    // Packed rows are shorter than the picture's padded ones: place each at its row's start.
    for (int y = 0; y < height; ++y) {
        std::memcpy(m_image.scanLine(y), packedRows + y * packed, size_t(packed));
    }
    return true;
}

bool CAndroidRaw::CreateFromInfo(const BitmapInfoHeader& header, const uchar* bits) {
    QImage image = NewImage(header);
    if (image.isNull()) {
        return false;
    }
    // Starts black, so a picture made without bits, or only partly covered by SetBits, shows black
    // where nothing was copied.
    image.fill(Qt::black);
    m_image = std::move(image);
    if (!bits) {
        return true;
    }
    const qsizetype total = m_image.sizeInBytes();
    // The count includes row padding, so bits must hold sizeInBytes bytes.
    return SetBits(total, bits) == total;
}

// Palette size for the indexed depths, 2 to the power of the depth; 0 for depths without a
// palette.
int CAndroidRaw::ColorTableEntries(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

qsizetype CAndroidRaw::SetBits(qsizetype count, const void* source) {
    if (!source || m_image.isNull() || count <= 0) {
        return 0;
    }
    // Never copies past the picture: the count is clipped to its size, and the number of bytes
    // copied is returned, 0 when nothing is copied.
    count = qMin(count, m_image.sizeInBytes());
    std::memcpy(m_image.bits(), source, size_t(count));
    return count;
}

bool CAndroidRaw::GetObject(BitmapDescription& out) const {
    if (m_image.isNull()) {
        return false;
    }
    out.bmType = 0;
    out.bmWidth = m_image.width();
    out.bmHeight = m_image.height();
    out.bmWidthBytes = int(m_image.bytesPerLine());
    out.bmPlanes = 1;
    out.bmBitsPixel = m_image.depth();
    // bmBits points into the held picture's own memory and only stays valid while m_image is
    // unchanged.
    out.bmBits = m_image.constBits();
    return true;
}

}  // namespace kf
