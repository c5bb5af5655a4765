#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

namespace kf {

// The live screen as large as the desktop allows, in a window of its own. It scales a frame
// only while it is shown: a hidden window keeps the newest frame unscaled and draws it when it
// shows again. Escape closes it.
class CLargeScreenView : public QWidget {
    Q_OBJECT
public:
    explicit CLargeScreenView(QWidget* parent);

    // The newest frame (null: none yet).
    void SetPicture(const QImage& picture);
    // How many frames were scaled for the window (benchmarks and tests).
    int ScaledFrames() const { return m_nScaled; }
    QLabel* PictureLabel() const { return m_pPicture; }

signals:
    void shownChanged(bool shown);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Redraw();

    QLabel* m_pPicture;
    QImage m_picture;
    bool m_bStale = true;
    int m_nScaled = 0;
};

}  // namespace kf
