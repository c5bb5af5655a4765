#pragma once

#include <QImage>

namespace kf {

// Picture format that holds a converted framebuffer page of this depth: 16 and 24 bits become
// 24-bit blue-green-red, 32 bits stays 32. Format_Invalid for depths that are not converted.
QImage::Format ImageFormatForFramebufferDepth(int bitsPerPixel);
// Bits per pixel of the picture made from a framebuffer of this depth (24 or 32), 0 if none.
int BitmapDepthForFramebufferDepth(int bitsPerPixel);

// Converts one framebuffer page (packed rows, top row first) into image, which must already
// have the page's size and ImageFormatForFramebufferDepth's format. 16 bits are RGB565 words,
// little-endian, widened by shifting only (the low bits stay zero). For 24 and 32 bits,
// keepOrder takes bytes 0..2 as blue, green, red; otherwise bytes 0 and 2 swap. The fourth byte
// of a 32-bit pixel carries nothing and becomes 0xFF.
void ConvertFramePage(const uchar* page, int width, int height, int bitsPerPixel, bool keepOrder,
                      QImage& image);

}  // namespace kf
