#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPoint>

namespace kf {

// A push button drawn from one image holding three pictures stacked from the top: normal,
// mouse over, pressed (or checked). An optional caption is drawn over the picture.
class CHoverButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Picture { pictureNormal = 0, pictureHover = 1, picturePressed = 2 };

    explicit CHoverButton(QWidget* parent = nullptr);

    // Loads the image and sizes the button to one picture (image height / 3), keeping its
    // top-left corner.
    void SetImage(int bitmapResource);
    void SetImage(const QPixmap& image);
    void SetText(const QString& caption);
    void SetTextPos(int x, int y);
    // Puts the caption in the middle of the picture's width, its top at y (after SetImage and
    // SetText).
    void CentreText(int y);
    // True when the caption, as it is drawn, ends within the button.
    bool CaptionFits() const;
    void SetTextColor(const QColor& colour);
    void SetCheck(bool checked);
    bool GetCheck() const { return m_bChecked; }

    QString Caption() const { return m_strCaption; }
    bool IsHovering() const { return m_bHover; }
    // The picture that the next paint shows.
    Picture CurrentPicture() const;
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_bHover = false;
    QSize m_size{0, 0};
    QPixmap m_image;
    QPoint m_ptCaption{0, 0};
    QString m_strCaption;
    QColor m_crCaption{255, 255, 255};
    bool m_bChecked = false;
    bool m_bKeyboardFocus = false;
};

}  // namespace kf
