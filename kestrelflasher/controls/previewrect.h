#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace kf {

// Shows a picture scaled to fit, aspect ratio kept, at the top-left corner on the panel
// colour, with an optional caption line over it.
class CPreviewRect : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCaptionLimit = 33;

    explicit CPreviewRect(QWidget* parent = nullptr);

    void LoadPicture(int bitmapResource);
    // The control keeps its own copy.
    void SetPicture(const QImage& picture);
    void SetCaption(const QString& caption) { m_strCaption = caption; }
    void SetCaptionPos(int x, int y) { m_ptCaption = QPoint(x, y); }
    QString Caption() const { return m_strCaption; }
    // Logical size of the picture as shown, 0 x 0 when there is none.
    QSize ShownSize() const;

    // The size of a w x h picture scaled to fit into W x H, aspect ratio kept.
    static QSize FitSize(QSize picture, QSize box);
    // Longer captions keep their first and last 15 characters around "...".
    static QString ShortenCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void MakeShown(QSize box);
    void Redraw();

    QImage m_source;
    QPixmap m_shown;
    QString m_strCaption;
    QPoint m_ptCaption{0, 0};
};

}  // namespace kf
