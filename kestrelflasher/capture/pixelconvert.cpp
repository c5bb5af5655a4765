/*
 * Converts one page of a phone's raw framebuffer into a QImage already sized and formatted by the
 * caller. RGB565 is widened to blue-green-red bytes, 24-bit pixels are copied or swapped, and
 * 32-bit pixels become opaque RGB32 words. On x86, SSSE3 loops handle whole blocks when the CPU
 * has the instructions, and scalar loops finish each row from the count the vector loop returns.
 */
#include "capture/pixelconvert.h"

#include <QtEndian>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KF_PIXELCONVERT_SSSE3 1
#endif

namespace kf {
namespace {

#ifdef KF_PIXELCONVERT_SSSE3
// A 1080 x 2400 page is converted every cycle; byte shuffles do it at close to copying speed.
// The vector loops return how many pixels they did; the scalar ones below finish the row.
bool HaveSsse3() {
    // Asked once; a static local is initialised only once, even with several threads.
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

// Eight pixels per pass: 16 source bytes become 24 output bytes, so it stops before the last
// partial block.
__attribute__((target("ssse3"))) int Rgb565ToBgr888Vector(const uchar* src, uchar* dst, int count) {
    // Masks keep blue<<3 in the low byte, green<<2 in the high byte and red<<3 in a lane of its
    // own.
    const __m128i blueMask = _mm_set1_epi16(0x00F8);
    const __m128i greenMask = _mm_set1_epi16(short(0xFC00));
    const __m128i redMask = _mm_set1_epi16(0x00F8);
    // From four blue-green-red-zero pixels to twelve packed bytes.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        // Each 16-bit lane: blue in the low byte, green in the high byte; red alone.
        const __m128i blueGreen = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 3), blueMask),
                                               _mm_and_si128(_mm_slli_epi16(v, 5), greenMask));
        const __m128i red = _mm_and_si128(_mm_srli_epi16(v, 8), redMask);
        // Interleaving blue-green with red lanes gives blue, green, red, zero for four pixels; the
        // shuffle keeps the first twelve bytes.
        const __m128i low = _mm_shuffle_epi8(_mm_unpacklo_epi16(blueGreen, red), pack);
        const __m128i high = _mm_shuffle_epi8(_mm_unpackhi_epi16(blueGreen, red), pack);
        // Twelve bytes of the low half plus the first four of the high half fill 16 bytes.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * i),
                         _mm_or_si128(low, _mm_slli_si128(high, 12)));
        // The remaining eight bytes of the high half complete the 24.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * i + 16), _mm_srli_si128(high, 4));
    }
    return i;
}

__attribute__((target("ssse3"))) int Pixels8888Vector(const uchar* src, quint32* dst, int count,
                                                      bool keepOrder) {
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    // Exchanges bytes 0 and 2 inside each 4-byte pixel.
    const __m128i swap = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        if (!keepOrder) {
            v = _mm_shuffle_epi8(v, swap);
        }
        // Forces the fourth byte to 0xFF, whatever the phone left there.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(v, opaque));
    }
    return i;
}
#endif

void Rgb565ToBgr888(const uchar* src, uchar* dst, int count) {
    int i = 0;
#ifdef KF_PIXELCONVERT_SSSE3
    if (HaveSsse3()) {
        i = Rgb565ToBgr888Vector(src, dst, count);
    }
#endif
    // Finishes the pixels the vector loop left, or the whole row without SSSE3.
    for (; i < count; ++i) {
        const unsigned v = qFromLittleEndian<quint16>(src + 2 * i);
        dst[3 * i] = uchar((v & 0x1F) << 3);
        // Shifts only: 0x3F green becomes 0xFC, not 0xFF.
        dst[3 * i + 1] = uchar(((v >> 5) & 0x3F) << 2);
        dst[3 * i + 2] = uchar(((v >> 11) & 0x1F) << 3);
    }
}

// src and dst must not overlap, since every pixel reads bytes 0 and 2 after the loop has written
// other bytes.
void Swap888(const uchar* src, uchar* dst, int count) {
    for (int i = 0; i < count; ++i) {
        dst[3 * i] = src[3 * i + 2];
        dst[3 * i + 1] = src[3 * i + 1];
        dst[3 * i + 2] = src[3 * i];
    }
}

// Byte 0 lands in the lowest byte of the word, which QImage's RGB32 takes as blue.
void Pixels8888(const uchar* src, quint32* dst, int count, bool keepOrder) {
    int i = 0;
#ifdef KF_PIXELCONVERT_SSSE3
    if (HaveSsse3()) {
        i = Pixels8888Vector(src, dst, count, keepOrder);
    }
#endif
    for (; i < count; ++i) {
        quint32 v = qFromLittleEndian<quint32>(src + 4 * i);
        if (!keepOrder) {
            // Swaps the lowest and third bytes and keeps the second.
            v = ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
        }
        dst[i] = v | 0xFF000000u;
    }
}

}  // namespace

// 16-bit pages widen to 24 bits, so they share the 24-bit format.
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

// Derived from the format so the two functions cannot disagree.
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
    // Source rows are packed; destination rows use the image's padded stride: width 1081 at 16
    // bits reads 2162 bytes and writes into 3244.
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
                    // keepOrder with 24 bits needs no conversion: width x 3 bytes are copied,
                    // leaving the padding as it was.
                    std::memcpy(dst, src, size_t(srcStride));
                } else {
                    Swap888(src, dst, width);
                }
                break;
            case 32:
                Pixels8888(src, reinterpret_cast<quint32*>(dst), width, keepOrder);
                break;
            default:
                // An unsupported depth leaves the image unchanged.
                return;
        }
    }
}

}  // namespace kf
