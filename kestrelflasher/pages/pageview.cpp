/*
 * Pins every page at 980 x 520 at its parent's origin: the constructor sets that geometry, and
 * resize and move events put it back. Paints the background bitmap scaled to the page and accepts
 * mouse presses, so they do not travel to the parent.
 */
#include "pages/pageview.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/bitmapresource.h"

namespace kf {

CPageView::CPageView(int pageId, int backgroundBitmap, QWidget* parent)
    : QWidget(parent), m_nPageId(pageId), m_nBackground(backgroundBitmap) {
    setGeometry(0, 0, kWidth, kHeight);
}

void CPageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(0, 0, kWidth, kHeight), LoadBitmapResource(m_nBackground));
}

void CPageView::resizeEvent(QResizeEvent*) {
    KeepPlace();
}

void CPageView::moveEvent(QMoveEvent*) {
    KeepPlace();
}

void CPageView::KeepPlace() {
    // The comparison ends the loop: setGeometry raises another move or resize event, which then
    // finds the geometry already correct.
    if (geometry() != QRect(0, 0, kWidth, kHeight)) {
        setGeometry(0, 0, kWidth, kHeight);
    }
}

void CPageView::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from propagating to the parent window.
    event->accept();
}

}  // namespace kf
