#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

namespace kf {

// The status strip: the connection lamp and text on the left, the program's version on the
// right.
class CBottomStatusView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 980;
    static constexpr int kHeight = 30;

    explicit CBottomStatusView(QWidget* parent = nullptr);

    // Worker threads call this with a blocking queued call; it runs on the window's thread.
    Q_INVOKABLE void setConnectionText(const QString& text);
    QString ConnectionText() const;
    QString VersionText() const;
    bool IsLampOn() const { return m_bLampOn; }
    QLabel* ConnectionLabel() const { return m_stConnection; }
    QLabel* Lamp() const { return m_stLamp; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ShowLamp(bool on);

    QLabel* m_stConnection;
    QLabel* m_stVersion;
    QLabel* m_stLamp;
    QPixmap m_hLampOff;
    QPixmap m_hLampOn;
    bool m_bLampOn = false;
};

}  // namespace kf
