#pragma once

#include <QColor>
#include <QListWidget>
#include <QPixmap>

namespace kf {

// A message list: each line shows a small picture and one line of text. Lines are never
// highlighted; clicking changes nothing.
class CListBoxCH : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kLineHeight = 24;
    static constexpr int kMaxText = 255;

    explicit CListBoxCH(QWidget* parent = nullptr);

    void AddItem(const QString& text, int bitmapResource);
    void AddItem(const QString& text, const QPixmap& picture);
    void ResetItems() { clear(); }
    void SetItemText(int index, const QString& text);
    QString ItemText(int index) const;
    void SetBackColor(const QColor& colour);
    QColor BackColor() const { return m_crBack; }

private:
    QColor m_crBack{Qt::white};
};

}  // namespace kf
