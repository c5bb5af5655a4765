/*
 * Builds the fixed 980×30 status strip from three labels at pixel rectangles. The two lamp
 * pictures are loaded once, and ShowLamp swaps between them. Application messages that the phone
 * connected or is absent turn the lamp on or off. Worker threads set the connection text through
 * the invokable setter. The background strip is loaded and drawn again on every paint.
 */
#include "mainwindow/bottomstatusview.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "controls/bitmapresource.h"
#include "controls/theme.h"
#include "devicelink/util.h"
#include "platform/appmessage.h"
#include "platform/uilanguage.h"

namespace kf {

namespace {

QLabel* MakeStatic(QWidget* parent, int id, const QRect& place) {
    auto* label = new QLabel(parent);
    // The numeric id becomes the object name, so a lookup by name finds this label as "1000",
    // "1001" or "1052".
    label->setObjectName(QString::number(id));
    label->setGeometry(place);
    // Texts sit on the panel colour, black, in the program's font.
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, kPanelColour);
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    // Without this the panel colour would not be painted behind the text.
    label->setAutoFillBackground(true);
    label->setFont(UiFont(9));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}  // namespace

CBottomStatusView::CBottomStatusView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    m_stConnection = MakeStatic(this, 1000, QRect(30, 7, 300, 20));
    m_stVersion = MakeStatic(this, 1001, QRect(780, 7, 150, 20));
    m_stLamp = MakeStatic(this, 1052, QRect(13, 7, 10, 15));
    // The strip starts with the text for no phone, in the language the interface speaks.
    m_stConnection->setText(AbsentConnectionText(readinessNoPhone, UiSpeaksChinese()));
    m_stVersion->setText(tr("主程序版本：1.0.0 "));
    m_hLampOff = LoadBitmapResource(160);
    m_hLampOn = LoadBitmapResource(159);
    ShowLamp(false);
}

void CBottomStatusView::setConnectionText(const QString& text) {
    m_stConnection->setText(text);
}

QString CBottomStatusView::ConnectionText() const {
    return m_stConnection->text();
}

QString CBottomStatusView::VersionText() const {
    return m_stVersion->text();
}

void CBottomStatusView::ShowLamp(bool on) {
    m_bLampOn = on;
    m_stLamp->setPixmap(on ? m_hLampOn : m_hLampOff);
}

bool CBottomStatusView::event(QEvent* e) {
    // Every application message stops here with result 0, including ones other than these two.
    if (AppMessageEvent::Is(e)) {
        auto* message = static_cast<AppMessageEvent*>(e);
        if (message->message == WM_PHONE_CONNECTED) {
            ShowLamp(true);
        } else if (message->message == WM_PHONE_ABSENT) {
            ShowLamp(false);
        }
        message->result = 0;
        return true;
    }
    return QWidget::event(e);
}

void CBottomStatusView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap strip = LoadBitmapResource(137);
    const qreal ratio = strip.devicePixelRatio();
    // The picture's first row is left out.
    painter.drawPixmap(QRectF(0, 0, kWidth, kHeight), strip,
                       QRectF(0, ratio, kWidth * ratio, kHeight * ratio));
}

void CBottomStatusView::mousePressEvent(QMouseEvent* event) {
    // Accepting keeps presses on the strip from reaching the main window, where they would start a
    // window drag.
    event->accept();
}

}  // namespace kf
