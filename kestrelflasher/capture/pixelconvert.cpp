#include "capture/pixelconvert.h"

#include <QtEndian>
#include <cstring>

namespace kf {
namespace {

void Rgb565ToBgr888(const uchar* src, uchar* dst, int count) {
    for (int i = 0; i < count; ++i) {
        const unsigned v = qFromLittleEndian<quint16>(src + 2 * i);
        dst[3 * i] = uchar((v & 0x1F) << 3);
        dst[3 * i + 1] = uchar(((v >> 5) & 0x3F) << 2);
        dst[3 * i + 2] = uchar(((v >> 11) & 0x1F) << 3);
    }
}

void Swap888(const uchar* src, uchar* dst, int count) {
    for (int i = 0; i < count; ++i) {
        dst[3 * i] = src[3 * i + 2];
        dst[3 * i + 1] = src[3 * i + 1];
        dst[3 * i + 2] = src[3 * i];
    }
}

// Byte 0 lands in the lowest byte of the word, which QImage's RGB32 takes as blue.
void Keep8888(const uchar* src, quint32* dst, int count) {
    for (int i = 0; i < count; ++i) {
        dst[i] = qFromLittleEndian<quint32>(src + 4 * i) | 0xFF000000u;
    }
}

void Swap8888(const uchar* src, quint32* dst, int count) {
    for (int i = 0; i < count; ++i) {
        const quint32 v = qFromLittleEndian<quint32>(src + 4 * i);
        dst[i] = ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu) | 0xFF000000u;
    }
}

}  // namespace

QImage::Format ImageFormatForFramebufferDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 16:
        case 24:
            return QImage::Format_BGR888;
        case 32:
            return QImage::Format_RGB32;
        default:
            return QImage::Format_Invalid;
    }
}

int BitmapDepthForFramebufferDepth(int bitsPerPixel) {
    switch (ImageFormatForFramebufferDepth(bitsPerPixel)) {
        case QImage::Format_BGR888:
            return 24;
        case QImage::Format_RGB32:
            return 32;
        default:
            return 0;
    }
}

void ConvertFramePage(const uchar* page, int width, int height, int bitsPerPixel, bool keepOrder,
                      QImage& image) {
    const qsizetype srcStride = qsizetype(width) * (bitsPerPixel / 8);
    const qsizetype dstStride = image.bytesPerLine();
    uchar* const out = image.bits();
    for (int y = 0; y < height; ++y) {
        const uchar* src = page + y * srcStride;
        uchar* dst = out + y * dstStride;
        switch (bitsPerPixel) {
            case 16:
                Rgb565ToBgr888(src, dst, width);
                break;
            case 24:
                if (keepOrder) {
                    std::memcpy(dst, src, size_t(srcStride));
                } else {
                    Swap888(src, dst, width);
                }
                break;
            case 32:
                if (keepOrder) {
                    Keep8888(src, reinterpret_cast<quint32*>(dst), width);
                } else {
                    Swap8888(src, reinterpret_cast<quint32*>(dst), width);
                }
                break;
            default:
                return;
        }
    }
}

}  // namespace kf
