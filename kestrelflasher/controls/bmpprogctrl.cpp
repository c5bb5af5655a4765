/*
 * Draws a progress bar by layering pieces: the track, then a left end, a fill stretched towards
 * the position and a right end placed so the bar stops at the position. The ends and the fill go
 * through ApplyTransparentKey so the track shows around them; the track is drawn as it is. The
 * setters only store range, step and position and schedule a repaint, and paintEvent derives every
 * width from those values.
 */
#include "controls/bmpprogctrl.h"

#include <QPainter>
#include <algorithm>

#include "controls/bitmapresource.h"

namespace kf {

namespace {

QPixmap Keyed(const QImage& image) {
    return image.isNull() ? QPixmap() : QPixmap::fromImage(ApplyTransparentKey(image));
}

QImage Artwork(int number, QWidget* widget) {
    return LoadBitmapImage(number, widget->devicePixelRatioF());
}

QSize LogicalSize(const QPixmap& pixmap) {
    return pixmap.deviceIndependentSize().toSize();
}

}  // namespace

CBmpProgCtrl::CBmpProgCtrl(QWidget* parent) : QWidget(parent) {}

void CBmpProgCtrl::SetBitmaps(int track, int leftEnd, int fill, int rightEnd) {
    SetBitmaps(Artwork(track, this), Artwork(leftEnd, this), Artwork(fill, this),
               Artwork(rightEnd, this));
}

void CBmpProgCtrl::SetBitmaps(const QImage& track, const QImage& leftEnd, const QImage& fill,
                              const QImage& rightEnd) {
    m_track = track.isNull() ? QPixmap() : QPixmap::fromImage(track);
    m_left = Keyed(leftEnd);
    m_fill = Keyed(fill);
    m_right = Keyed(rightEnd);
    update();
}

void CBmpProgCtrl::SetRange(int a, int b) {
    // The bounds are ordered whichever way round they are given, so SetRange(100, 1) equals
    // SetRange(1, 100).
    m_nMin = std::min(a, b);
    m_nMax = std::max(a, b);
    update();
}

bool CBmpProgCtrl::SetStep(int step) {
    // A step of zero or less is refused and the previous step stays.
    if (step <= 0) {
        return false;
    }
    m_nStep = step;
    return true;
}

bool CBmpProgCtrl::SetPos(int pos) {
    // An out-of-range position is refused and the old one kept, though a repaint is still
    // scheduled.
    const bool inRange = pos >= m_nMin && pos <= m_nMax;
    if (inRange) {
        m_nPos = pos;
    }
    update();
    return inRange;
}

bool CBmpProgCtrl::OffsetPos(int delta) {
    // Summed in long long so a large delta cannot overflow int; a result above the maximum is
    // clamped to it and reported as false.
    const long long wanted = static_cast<long long>(m_nPos) + delta;
    const bool fits = wanted <= m_nMax;
    m_nPos = fits ? int(wanted) : m_nMax;
    update();
    return fits;
}

bool CBmpProgCtrl::StepIt() {
    return OffsetPos(m_nStep);
}

void CBmpProgCtrl::GetRange(int& min, int& max) const {
    min = m_nMin;
    max = m_nMax;
}

void CBmpProgCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int range = m_nMax - m_nMin;
    const int p = m_nPos;
    const QSize left = LogicalSize(m_left);
    const QSize right = LogicalSize(m_right);
    const int l = left.width();
    const int r = right.width();
    const int inner = range - l - r;

    if (!m_track.isNull()) {
        painter.drawPixmap(QPoint(0, 0), m_track);
    }
    auto drawLeft = [&] {
        if (!m_left.isNull()) {
            painter.drawPixmap(QPoint(0, 0), m_left);
        }
    };
    auto drawFill = [&](int width) {
        if (!m_fill.isNull() && width > 0) {
            painter.drawPixmap(QRect(l, 0, width, LogicalSize(m_fill).height()), m_fill);
        }
    };
    auto drawRight = [&](int x) {
        if (!m_right.isNull()) {
            painter.drawPixmap(QPoint(x, 0), m_right);
        }
    };

    // Positions are compared as lengths from 0 against the range: at 0 or below only the track
    // shows, up to the left end's width only the left end shows, and past range - r the whole bar
    // is drawn.
    if (p > 0 && p <= l) {
        drawLeft();
    } else if (p > l && p <= range - r) {
        drawLeft();
        // Example: l = 4, r = 4, p = 50 gives v = 42, a fill over 4..46 and the right end over
        // 46..50; a v of 0 or less puts the right end straight after the left one.
        const int v = p - l - r;
        if (v <= 0) {
            drawRight(l);
        } else {
            // The fill is exactly v wide, so the bar always ends at p: a float product could
            // come out one pixel short.
            m_fLastRatio = inner > 0 ? float(v) / float(inner) : 0.0f;
            drawFill(v);
            drawRight(l + v);
        }
    } else if (p > range - r && p > 0) {
        drawLeft();
        drawFill(inner);
        drawRight(l + std::max(inner, 0));
    }
}

}  // namespace kf
