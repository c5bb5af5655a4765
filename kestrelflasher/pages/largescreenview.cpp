/*
 * Shows the phone's screenshot in a separate window, scaled to fit the desktop. SetPicture stores
 * each frame and marks it stale, and Redraw scales it only while the window is visible or on the
 * next showEvent. hideEvent drops the scaled pixmap and marks the frame stale again, and
 * shownChanged reports each show and hide.
 */
#include "pages/largescreenview.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <algorithm>

namespace kf {

CLargeScreenView::CLargeScreenView(QWidget* parent)
    : QWidget(parent, Qt::Window), m_pPicture(new QLabel(this)) {
    setObjectName(QStringLiteral("largeScreen"));
    setWindowTitle(tr("手机屏幕"));
    m_pPicture->setAlignment(Qt::AlignCenter);
    m_pPicture->setStyleSheet(QStringLiteral("background: black; color: white;"));
}

void CLargeScreenView::SetPicture(const QImage& picture) {
    m_picture = picture;
    m_bStale = true;
    if (isVisible()) {
        Redraw();
    }
}

void CLargeScreenView::Redraw() {
    m_bStale = false;
    if (m_picture.isNull()) {
        // With no frame yet, the window shows a message at 360 by 640 instead.
        m_pPicture->setText(tr("还没有手机屏幕的截屏，请稍后再试。"));
        m_pPicture->resize(360, 640);
        resize(m_pPicture->size());
        return;
    }
    // As tall as most of the desktop allows, never larger than the phone's own screen.
    const QScreen* shownOn = screen();
    // Uses 85 percent of the available height, or 800 with no screen. If 1080 is available, room
    // is 918, and a 1080x2400 frame becomes 413x918.
    const int room = shownOn ? shownOn->availableGeometry().height() * 85 / 100 : 800;
    const QSize size = m_picture.size().scaled(
        m_picture.width(), std::min(room, m_picture.height()), Qt::KeepAspectRatio);
    m_pPicture->setPixmap(
        QPixmap::fromImage(m_picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    ++m_nScaled;
    m_pPicture->resize(size);
    resize(size);
}

void CLargeScreenView::showEvent(QShowEvent* e) {
    if (m_bStale) {
        Redraw();
    }
    QWidget::showEvent(e);
    emit shownChanged(true);
}

void CLargeScreenView::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // The scaled copy is the largest picture the window holds: not kept while nobody sees it.
    m_pPicture->clear();
    m_bStale = true;
    emit shownChanged(false);
}

void CLargeScreenView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace kf
