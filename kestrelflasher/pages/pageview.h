#pragma once

#include <QWidget>

namespace kf {

// Page ids: each is also the number of the page's form.
enum PageId : int {
    pageNoPhone = 104,
    pagePhone = 105,
    pageDownloads = 106,
    pageMarket = 110,
    pageFlash = 111,
    pageBootloader = 112,
};

// One page of the page frame: 980 x 520 pixels at the frame's origin, whatever its owner asks,
// painted with a background picture. Presses on the page stay on it (they never move the
// window).
class CPageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 980;
    static constexpr int kHeight = 520;

    CPageView(int pageId, int backgroundBitmap, QWidget* parent = nullptr);
    int PageId() const { return m_nPageId; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void KeepPlace();

    int m_nPageId;
    int m_nBackground;
};

}  // namespace kf
