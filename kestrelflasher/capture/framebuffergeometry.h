#pragma once

#include <QString>

namespace kf {

// Screen geometry read from the phone's framebuffer (the variable screen information).
struct FramebufferGeometry {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

// The ioctl query that prints the first 28 bytes of the variable screen information.
QStringList FramebufferGeometryQuery();

// Reads the geometry from the output of FramebufferGeometryQuery: two-digit hex bytes after
// "buf:" (blanks between them optional). Width is bytes 0-1, height bytes 4-5 (both
// little-endian), depth byte 24. False, with a reason, when the text has no such bytes or the
// screen is empty or larger than kMaxScreenSide on a side.
bool ParseFramebufferGeometry(const QString& ioctlOutput, FramebufferGeometry& geometry,
                              QString* error = nullptr);

}  // namespace kf
