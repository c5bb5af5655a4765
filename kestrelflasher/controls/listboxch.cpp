/*
 * Builds a message list in which every line is 24 pixels high and shows a small picture, then one
 * line of black text, over the list's own background colour. The pictures travel with each line
 * under a custom data role, and the line delegate draws each line from that role and the display
 * text. The picture and text are drawn the same way whether or not a line is selected or focused.
 */
#include "controls/listboxch.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "controls/bitmapresource.h"

namespace kf {

namespace {

// The data role under which each line keeps its picture, next to the text kept under the display
// role.
constexpr int kPictureRole = Qt::UserRole + 1;

class LineDelegate : public QStyledItemDelegate {
public:
    explicit LineDelegate(CListBoxCH* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The height is fixed at kLineHeight whatever the font or picture, which uniform item
        // sizes rely on.
        return {option.rect.width(), CListBoxCH::kLineHeight};
    }

    void paint(QPainter* dc, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Selection and focus never change a line's look.
        const QRect item = option.rect;
        dc->save();
        dc->fillRect(item, m_list->BackColor());
        const auto picture = index.data(kPictureRole).value<QPixmap>();
        if (!picture.isNull()) {
            // The picture sits 2 pixels in from the top-left corner, and the text starts 24 pixels
            // in and 4 down, so pictures up to about 20 pixels wide stay clear of the text.
            dc->drawPixmap(item.topLeft() + QPoint(2, 2), picture);
        }
        const QRect text(item.left() + 24, item.top() + 4, item.width() - 24, item.height() - 4);
        dc->setPen(Qt::black);
        dc->setFont(option.font);
        dc->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     index.data(Qt::DisplayRole).toString());
        dc->restore();
    }

private:
    CListBoxCH* m_list;
};

}  // namespace

CListBoxCH::CListBoxCH(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setUniformItemSizes(true);
    setItemDelegate(new LineDelegate(this));
    setFrameShape(QFrame::NoFrame);
}

void CListBoxCH::AddItem(const QString& text, int bitmapResource) {
    AddItem(text, LoadBitmapResource(bitmapResource, devicePixelRatioF()));
}

void CListBoxCH::AddItem(const QString& text, const QPixmap& picture) {
    // Text longer than kMaxText (255) characters is cut to its first 255, here and in SetItemText.
    auto* line = new QListWidgetItem(text.left(kMaxText));
    line->setData(kPictureRole, picture);
    addItem(line);
}

void CListBoxCH::SetItemText(int index, const QString& text) {
    // An index with no line is ignored.
    if (QListWidgetItem* line = item(index)) {
        line->setText(text.left(kMaxText));
    }
}

QString CListBoxCH::ItemText(int index) const {
    const QListWidgetItem* line = item(index);
    return line ? line->text() : QString();
}

void CListBoxCH::SetBackColor(const QColor& colour) {
    m_crBack = colour;
    QPalette pal = palette();
    // The palette's base colour also covers the area below the last line, so that area matches the
    // lines.
    pal.setColor(QPalette::Base, colour);
    setPalette(pal);
    viewport()->update();
}

}  // namespace kf
