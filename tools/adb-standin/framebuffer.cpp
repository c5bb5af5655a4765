/*
 * Builds what reading a phone's framebuffer device returns: a file the test planted at
 * /dev/graphics/fb0 under the phone's root wins; otherwise a test picture is drawn from the
 * geometry in the phone's config, with the struct's defaults as fallbacks.
 */
#include "framebuffer.h"

#include <QFile>

#include "testpicture.h"

namespace standin {

Framebuffer PhoneFramebuffer(const Phone& phone) {
    Framebuffer fb;
    fb.width = phone.Number(QStringLiteral("fb_width"), fb.width);
    fb.height = phone.Number(QStringLiteral("fb_height"), fb.height);
    fb.depth = phone.Number(QStringLiteral("fb_depth"), fb.depth);
    fb.redFirst = phone.Prop(QStringLiteral("ro.product.manufacturer"))
                      .compare(QLatin1String("htc"), Qt::CaseInsensitive) == 0;
    return fb;
}

QByteArray FramebufferContents(const Phone& phone) {
    QFile planted(phone.HostPath(QStringLiteral("/dev/graphics/fb0")).value_or(QString()));
    if (planted.open(QIODevice::ReadOnly)) {
        return planted.readAll();
    }
    const Framebuffer fb = PhoneFramebuffer(phone);
    // Geometries too large to hold (a test of the program's bounds) give an empty device.
    if (qint64(fb.width) * fb.height > 16 * 1024 * 1024 || fb.width < 0 || fb.height < 0) {
        return {};
    }
    return TestFramebuffer(fb.width, fb.height, fb.depth, fb.redFirst);
}

}  // namespace standin
