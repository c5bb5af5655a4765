/*
 * Implements a button drawn from one picture that stacks its states as three equal strips, with an
 * optional caption at a set position and a focus ring. Hover tracking, the press state and the
 * checked flag pick the strip in CurrentPicture, and paintEvent copies only that strip; the ring
 * is drawn only when focus arrived from the keyboard, as recorded in focusInEvent.
 */
#include "controls/hoverbutton.h"

#include <QKeyEvent>
#include <QPainter>

#include "controls/bitmapresource.h"
#include "controls/theme.h"
#include "platform/trace.h"

namespace kf {

CHoverButton::CHoverButton(QWidget* parent) : QAbstractButton(parent) {
    // Reached with Tab, not taken by a click: the ring shows only for the keyboard's user.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void CHoverButton::SetImage(int bitmapResource) {
    // Loaded with the default ratio, so it matches the screen's device pixel ratio.
    SetImage(LoadBitmapResource(bitmapResource));
}

void CHoverButton::SetImage(const QPixmap& image) {
    m_image = image;
    const QSizeF logical = image.deviceIndependentSize();
    // The picture's height holds three states, so the button is a third as tall: an 80 x 90
    // logical picture gives an 80 x 30 button.
    m_size = QSize(int(logical.width()), int(logical.height()) / 3);
    resize(m_size);
    update();
}

void CHoverButton::SetText(const QString& caption) {
    m_strCaption = caption;
    update();
}

void CHoverButton::SetTextPos(int x, int y) {
    m_ptCaption = QPoint(x, y);
    update();
}

namespace {

QFont CaptionFont() {
    return UiFont(10.5);
}

}  // namespace

void CHoverButton::CentreText(int y) {
    // When the caption is wider than the button, x comes out negative and the text spills past
    // both edges; CaptionFits reports that case.
    SetTextPos((m_size.width() - QFontMetrics(CaptionFont()).horizontalAdvance(m_strCaption)) / 2,
               y);
}

bool CHoverButton::CaptionFits() const {
    return m_ptCaption.x() >= 0 &&
           m_ptCaption.x() + QFontMetrics(CaptionFont()).horizontalAdvance(m_strCaption) <=
               m_size.width();
}

void CHoverButton::SetTextColor(const QColor& colour) {
    m_crCaption = colour;
    update();
}

void CHoverButton::SetCheck(bool checked) {
    m_bChecked = checked;
    Trace(checked ? QStringLiteral("BST_CHECKED") : QStringLiteral("BST_UNCHECK"));
    update();
}

CHoverButton::Picture CHoverButton::CurrentPicture() const {
    // Pressed and checked both show the pressed strip, which wins over hover.
    if (isDown() || m_bChecked) {
        return picturePressed;
    }
    return m_bHover ? pictureHover : pictureNormal;
}

void CHoverButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_image.isNull() && !m_size.isEmpty()) {
        const qreal ratio = m_image.devicePixelRatio();
        // The source rectangle is in the pixmap's device pixels, so the strip's offset and size
        // are scaled by its ratio, while the target stays in logical pixels.
        const QRectF source(0, CurrentPicture() * m_size.height() * ratio, m_size.width() * ratio,
                            m_size.height() * ratio);
        painter.drawPixmap(QRectF(QPointF(0, 0), QSizeF(m_size)), m_image, source);
    }
    if (!m_strCaption.isEmpty()) {
        painter.setPen(m_crCaption);
        painter.setFont(CaptionFont());
        painter.drawText(QRect(m_ptCaption, size()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_strCaption);
    }
    if (hasFocus() && m_bKeyboardFocus) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kFocusColour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
}

void CHoverButton::focusInEvent(QFocusEvent* event) {
    // A window coming to the front hands the focus to its first button: no ring for that, only
    // for the keyboard's moves (as a browser's focus-visible).
    const Qt::FocusReason reason = event->reason();
    m_bKeyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                       reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void CHoverButton::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused button, as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter is consumed even when the button is disabled, so it never reaches the parent.
        if (isEnabled()) {
            animateClick();
        }
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CHoverButton::enterEvent(QEnterEvent* event) {
    m_bHover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CHoverButton::leaveEvent(QEvent* event) {
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace kf
