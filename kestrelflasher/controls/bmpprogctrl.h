#pragma once

#include <QPixmap>
#include <QWidget>

namespace kf {

// A progress bar drawn from four pictures: a track, a left end, a stretchable fill and a right
// end. The ends and the fill treat RGB(255, 0, 255) as transparent. Owners set the range to the
// bar's width in pixels, so a position is a length.
class CBmpProgCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CBmpProgCtrl(QWidget* parent = nullptr);

    void SetBitmaps(int track, int leftEnd, int fill, int rightEnd);
    void SetBitmaps(const QImage& track, const QImage& leftEnd, const QImage& fill,
                    const QImage& rightEnd);
    void SetRange(int a, int b);
    bool SetStep(int step);
    bool SetPos(int pos);
    bool OffsetPos(int delta);
    bool StepIt();
    int GetPos() const { return m_nPos; }
    void GetRange(int& min, int& max) const;
    float LastFillRatio() const { return m_fLastRatio; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nMin = 1;
    int m_nMax = 100;
    int m_nStep = 1;
    int m_nPos = 0;
    QPixmap m_track;
    QPixmap m_left;
    QPixmap m_fill;
    QPixmap m_right;
    float m_fLastRatio = 0;
};

}  // namespace kf
