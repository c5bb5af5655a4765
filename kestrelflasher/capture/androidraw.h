#pragma once

#include <QImage>

namespace kf {

// The latest screenshot of the phone, always upright.
// (Placeholder: the capture work fills in the framebuffer conversion.)
class CAndroidRaw {
public:
    const QImage& Image() const { return m_image; }
    void SetImage(const QImage& image) { m_image = image; }
    bool IsNull() const { return m_image.isNull(); }

private:
    QImage m_image;
};

}  // namespace kf
