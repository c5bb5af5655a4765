/*
 * Writes a QImage as an uncompressed BMP file whose bit depth comes from the display rather than
 * from the picture, and saves screenshots in other formats through Qt's image writers.
 * SaveBitmapToFile picks the depth with BitmapFileDepth, converts the picture with PixelsForDepth,
 * builds the headers and colour table in one zero-filled buffer, then packs each picture row with
 * FillRow from the bottom row up. Every write goes through QSaveFile, so an existing file is
 * replaced only after commit succeeds. SaveScreenshotFile sends .bmp names to SaveBitmapToFile and
 * every other name to QImage::save.
 */
#include "capture/bitmapfile.h"

#include "platform/failtext.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QtEndian>
#include <cstring>
#include <limits>

#include "capture/androidraw.h"

namespace kf {
namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
// Depth assumed when no GUI screen exists to ask, as with the command line.
constexpr int kNoDisplayBitsPerPixel = 24;

// Writes at a byte offset of the buffer; the caller must have sized the buffer past offset + 2 (or
// + 4 for Put32).
void Put16(QByteArray& buffer, int offset, quint16 value) {
    qToLittleEndian(value, buffer.data() + offset);
}

void Put32(QByteArray& buffer, int offset, quint32 value) {
    qToLittleEndian(value, buffer.data() + offset);
}

// The sixteen colours a 4-bit bitmap is drawn with.
const QList<QRgb>& SixteenColours() {
    // Built once on first use; the index of each colour is the palette index stored in the file.
    static const QList<QRgb> table{
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    return table;
}

// The picture in the layout the file's depth needs: one byte per pixel (a palette index) up
// to 8 bits, blue-green-red bytes for 24, RGB32 words for 32.
QImage PixelsForDepth(const QImage& bitmap, int depth) {
    switch (depth) {
        case 1:
            // Two-entry table, so every pixel becomes index 0 or 1, which is what FillRow packs
            // for depth 1.
            return bitmap.convertToFormat(QImage::Format_Indexed8,
                                          {qRgb(0, 0, 0), qRgb(255, 255, 255)});
        case 4:
            return bitmap.convertToFormat(QImage::Format_Indexed8, SixteenColours());
        case 8:
            // Qt picks the palette here, and it may hold fewer than 256 colours; the table loop in
            // SaveBitmapToFile allows for that.
            return bitmap.convertToFormat(QImage::Format_Indexed8);
        case 24:
            return bitmap.convertToFormat(QImage::Format_BGR888);
        default:
            // Reached for 32, the only other depth BitmapFileDepth returns.
            return bitmap.convertToFormat(QImage::Format_RGB32);
    }
}

// One file row from one picture row; padding bytes past the pixels are left as they are (zero).
void FillRow(const uchar* line, int width, int depth, uchar* row) {
    switch (depth) {
        case 1:
        case 4: {
            // Pixels per byte: 8 at depth 1, 2 at depth 4.
            const int perByte = 8 / depth;
            // Cleared first because the loop below ORs pixels into these bytes.
            std::memset(row, 0, size_t((width + perByte - 1) / perByte));
            for (int x = 0; x < width; ++x) {
                // Depth 4: x=0 gives shift 4 and x=1 gives shift 0; depth 1: x=0 gives shift 7 and
                // x=7 gives shift 0.
                const int shift = 8 - depth * (x % perByte + 1);  // leftmost pixel in the high bits
                row[x / perByte] |= uchar(line[x] << shift);
            }
            break;
        }
        case 8:
        case 24:
            // Indexed8 and BGR888 rows already have the file's byte order, so the pixel bytes are
            // copied as they stand.
            std::memcpy(row, line, size_t(width) * size_t(depth / 8));
            break;
        default: {
            // RGB32 scan lines are 32-bit aligned, so the row can be read as words.
            const auto* pixels = reinterpret_cast<const quint32*>(line);
            for (int x = 0; x < width; ++x) {
                // Blue, green, red and a zero byte.
                qToLittleEndian(quint32(pixels[x] & 0x00FFFFFFu), row + 4 * x);
            }
            break;
        }
    }
}

}  // namespace

// 16 gives 24, 2 gives 4, 32 or more gives 32, and zero or negative gives 1.
int BitmapFileDepth(int displayBitsPerPixel) {
    for (int depth : {1, 4, 8, 24}) {
        if (displayBitsPerPixel <= depth) {
            return depth;
        }
    }
    return 32;
}

int DisplayBitsPerPixel() {
    // primaryScreen is only asked for when the application is a QGuiApplication; a plain
    // QCoreApplication falls back to the default.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            return screen->depth();
        }
    }
    return kNoDisplayBitsPerPixel;
}

bool SaveBitmapToFile(const QImage& bitmap, const QString& path, int displayBitsPerPixel,
                      QString* error) {
    if (bitmap.isNull()) {
        return Fail(error, QStringLiteral("there is no picture to save"));
    }
    const int depth = BitmapFileDepth(displayBitsPerPixel);
    const int width = bitmap.width();
    const int height = bitmap.height();
    // Bytes of the colour table: 4 per entry, so depth 8 gives 1024 and depths 24 and 32 give 0.
    const int tableSize = 4 * CAndroidRaw::ColorTableEntries(depth);
    // Rows are padded to 4 bytes: depth 24 and width 1081 give (25944 + 31) / 32 * 4 = 3244 bytes.
    const qint64 rowBytes = (qint64(depth) * width + 31) / 32 * 4;
    const qint64 imageSize = rowBytes * height;
    const qint64 pixelOffset = kFileHeaderSize + kInfoHeaderSize + tableSize;
    const qint64 fileSize = pixelOffset + imageSize;
    // Sizes are computed in qint64 so a large picture cannot overflow; the file-size field holds
    // only 32 bits.
    if (fileSize > std::numeric_limits<quint32>::max()) {
        return Fail(
            error,
            QStringLiteral("a %1 x %2 picture is too large for a BMP file").arg(width).arg(height));
    }

    const QImage pixels = PixelsForDepth(bitmap, depth);
    if (pixels.isNull()) {
        return Fail(error, QStringLiteral("out of memory converting the picture"));
    }

    // Zero-filled, so the fields not set below, the reserved byte of each table entry and any
    // entries past the palette stay zero.
    QByteArray head(pixelOffset, '\0');
    // Stored little-endian, so the bytes are 'B' then 'M'.
    Put16(head, 0, 0x4D42);  // "BM"
    Put32(head, 2, quint32(fileSize));
    Put32(head, 10, quint32(pixelOffset));
    Put32(head, 14, kInfoHeaderSize);
    Put32(head, 18, quint32(width));
    // A positive height means bottom-up rows, which the write loop below produces.
    Put32(head, 22, quint32(height));
    Put16(head, 26, 1);
    Put16(head, 28, quint16(depth));
    // Compression, image size, resolution and colour counts stay 0.
    const QList<QRgb> colours = pixels.colorTable();
    // Bounded by both sizes, since an 8-bit palette from Qt can be shorter than 256 entries.
    for (int i = 0; i < tableSize / 4 && i < colours.size(); ++i) {
        const QRgb c = colours[i];
        char* entry = head.data() + kFileHeaderSize + kInfoHeaderSize + 4 * i;
        entry[0] = char(qBlue(c));
        entry[1] = char(qGreen(c));
        entry[2] = char(qRed(c));
    }

    // QSaveFile writes to a temporary file and replaces path only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Fail(error, QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
    }
    file.write(head);
    // One buffer reused for every row; FillRow never touches its padding, so that stays zero.
    QByteArray row(rowBytes, '\0');
    // Bottom row first, as the positive height requires.
    for (int y = height - 1; y >= 0; --y) {
        FillRow(pixels.constScanLine(y), width, depth, reinterpret_cast<uchar*>(row.data()));
        // After a short write the loop stops; QSaveFile then refuses to commit, which gives the
        // error below.
        if (file.write(row) != row.size()) {
            break;
        }
    }
    if (!file.commit()) {
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    return true;
}

bool SaveScreenshotFile(const QImage& picture, const QString& path, QString* error) {
    // Compared in lower case, so "shot.BMP" also takes the BMP path.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("bmp")) {
        return SaveBitmapToFile(picture, path, DisplayBitsPerPixel(), error);
    }
    if (picture.isNull()) {
        return Fail(error, QStringLiteral("no picture to save"));
    }
    // An unknown or unwritable suffix falls back to PNG: "shot.raw" becomes a PNG file under that
    // name.
    const QByteArray format = QImageWriter::supportedImageFormats().contains(suffix.toLatin1())
                                  ? suffix.toLatin1()
                                  : QByteArray("png");
    QSaveFile file(path);
    // When only picture.save fails, the file reports NoError, hence the second message form below;
    // an uncommitted QSaveFile leaves the target untouched.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, format.constData()) ||
        !file.commit()) {
        // The reason alone ("Permission denied") would not say which file.
        return Fail(
            error,
            file.error() == QFileDevice::NoError
                ? QStringLiteral("cannot write %1 as %2").arg(path, QString::fromLatin1(format))
                : QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    return true;
}

}  // namespace kf
