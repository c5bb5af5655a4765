/*
 * Test helpers that render a widget to an image or a PNG file, send synthetic left-button mouse
 * events, and accept an open confirmation box. Mouse events go through QApplication::sendEvent, so
 * the widget has handled each one before the helper returns.
 */
#include "uitest.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

namespace kftest {

QImage Grab(QWidget* widget) {
    const qreal ratio = widget->devicePixelRatioF();
    // Sized in device pixels, e.g. a 400x300 widget at ratio 2 gives 800x600, while the ratio lets
    // render draw in logical coordinates.
    QImage image(widget->size() * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined bytes; filling keeps unpainted areas transparent.
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

QString SaveScreenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(QStringLiteral(KF_TEST_SCREENSHOT_DIR));
    const QString path = QStringLiteral(KF_TEST_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    // The save result is not checked; the path is returned either way.
    Grab(widget).save(path);
    return path;
}

namespace {

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    const QPointF local(at);
    // `button` is the button that changed and `buttons` is the state after the event, so a drag's
    // move carries NoButton with LeftButton held.
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

void Press(QWidget* widget, QPoint at) {
    SendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}

void Drag(QWidget* widget, QPoint from, QPoint to) {
    SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

bool ConfirmJob(QWidget* owner) {
    // Clicks the accept-role button of the first visible "confirmJob" box.
    for (QMessageBox* box : owner->findChildren<QMessageBox*>(QStringLiteral("confirmJob"))) {
        if (box->isVisible()) {
            for (QAbstractButton* button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::AcceptRole) {
                    button->click();
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace kftest
