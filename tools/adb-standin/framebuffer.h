#pragma once

#include <QByteArray>

#include "standin.h"

namespace standin {

// The phone's screen: config fb_width, fb_height, fb_depth (default 320 x 480 x 16). Makers
// whose ro.product.manufacturer is htc (any case) keep 24/32-bit pixels red first, others blue
// first.
struct Framebuffer {
    int width = 320;
    int height = 480;
    int depth = 16;
    bool redFirst = false;
};

Framebuffer PhoneFramebuffer(const Phone& phone);

// What reading /dev/graphics/fb0 gives: the file the test put there, else two pages of the
// test picture.
QByteArray FramebufferContents(const Phone& phone);

}  // namespace standin
