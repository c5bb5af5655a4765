/*
 * Shows a picture scaled down or up to fit the widget, drawn at the top-left, with the rest of the
 * widget filled with the panel colour and an optional caption in a white box at a set point. The
 * full-size source image is kept so each resize can rescale from it rather than from an already
 * scaled copy. SetPicture and resizeEvent both go through MakeShown, which rebuilds the scaled
 * pixmap for the screen's pixel ratio.
 */
#include "controls/previewrect.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "controls/bitmapresource.h"
#include "controls/theme.h"

namespace kf {

namespace {

constexpr int kCaptionHeight = 20;

// The caption font is 20 pixels high as a whole line (accents and descenders included), as
// the desktop the program came from measures font heights; Qt's pixel size is the em, which
// for the CJK face makes a line of about 29 pixels and cuts the file box's prompt short.
QFont CaptionFont() {
    QFont font = UiPixelFont(kCaptionHeight);
    const int line = QFontMetrics(font).height();
    if (line > kCaptionHeight) {
        // The pixel size is scaled so the line height comes down to 20. For example, a 29-pixel
        // line gives 20 × 20 / 29 = 13 pixels.
        font.setPixelSize(std::max(1, kCaptionHeight * kCaptionHeight / line));
    }
    return font;
}

}  // namespace

CPreviewRect::CPreviewRect(QWidget* parent) : QWidget(parent) {}

QSize CPreviewRect::FitSize(QSize picture, QSize box) {
    if (box.isEmpty() || picture.width() <= 0 || picture.height() <= 0) {
        return {0, 0};
    }
    const double s =
        std::min(double(box.width()) / picture.width(), double(box.height()) / picture.height());
    // The smaller of the two ratios wins, then each side is rounded. For example, a 1080 × 1920
    // picture in a 300 × 400 box gives s = 400 / 1920, about 0.208, and a result of 225 × 400.
    return {int(picture.width() * s + 0.5), int(picture.height() * s + 0.5)};
}

QString CPreviewRect::ShortenCaption(const QString& caption) {
    if (caption.size() <= kCaptionLimit) {
        return caption;
    }
    // The result is 15 + 3 + 15 = 33 characters, the same as kCaptionLimit.
    return caption.left(15) + QStringLiteral("...") + caption.right(15);
}

QSize CPreviewRect::ShownSize() const {
    return m_shown.isNull() ? QSize(0, 0) : m_shown.deviceIndependentSize().toSize();
}

void CPreviewRect::LoadPicture(int bitmapResource) {
    SetPicture(LoadBitmapImage(bitmapResource, devicePixelRatioF()));
}

void CPreviewRect::SetPicture(const QImage& picture) {
    m_shown = QPixmap();
    m_source = picture.copy();
    if (!m_source.isNull()) {
        MakeShown(size());
    }
    // When the picture cannot be fitted into the current size, for example while the widget is 0 ×
    // 0, the source is dropped as well, and resizeEvent then has nothing to rescale.
    if (m_shown.isNull()) {
        m_source = QImage();
    }
    Redraw();
}

void CPreviewRect::MakeShown(QSize box) {
    m_shown = QPixmap();
    const QSize fit = FitSize(m_source.deviceIndependentSize().toSize(), box);
    if (fit.isEmpty()) {
        return;
    }
    // Scaled for the screen's density so a phone's screenshot stays crisp on 2x screens.
    const qreal ratio = devicePixelRatioF();
    QImage scaled = m_source.scaled(fit * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    m_shown = QPixmap::fromImage(scaled);
}

void CPreviewRect::Redraw() {
    update();
}

void CPreviewRect::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize shown = ShownSize();
    if (!m_shown.isNull()) {
        painter.drawPixmap(QPoint(0, 0), m_shown);
    }
    const QRect client = rect();
    // The strip to the right of the picture is always filled; with no picture it covers the whole
    // widget.
    painter.fillRect(QRect(QPoint(shown.width(), 0), client.bottomRight()), kPanelColour);
    if (shown.height() != 0 || shown.width() != 0) {
        painter.fillRect(QRect(QPoint(0, shown.height()), client.bottomRight()), kPanelColour);
    }
    if (!m_strCaption.isEmpty()) {
        // The shortened caption is stored back, so it is shortened only once.
        m_strCaption = ShortenCaption(m_strCaption);
        const QFont font = CaptionFont();
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const QRect box(m_ptCaption,
                        QSize(metrics.horizontalAdvance(m_strCaption), metrics.height()));
        painter.fillRect(box, Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_strCaption);
    }
}

void CPreviewRect::resizeEvent(QResizeEvent* event) {
    if (m_source.isNull()) {
        return;
    }
    const QSize box = event->size();
    const QSize shown = ShownSize();
    const bool tooBig = shown.width() > box.width() || shown.height() > box.height();
    // The picture is rebuilt when it overflows the new size on either side, or when it is smaller
    // on both sides and so touches neither edge. A picture that exactly fills one side is kept as
    // it is.
    const bool tooSmall = shown.width() < box.width() && shown.height() < box.height();
    if (m_shown.isNull() || tooBig || tooSmall) {
        MakeShown(box);
    }
}

}  // namespace kf
