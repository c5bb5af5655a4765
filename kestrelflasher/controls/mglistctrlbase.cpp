/*
 * Paints a report-style list row by row through virtual steps that a derived list can replace.
 * drawRow hands each row to DrawItem, which fills the background, adds the selection fill and
 * focus frame by state, then draws grid lines, then for each column calls PrepareCell and
 * DrawCellText, and last calls DrawRowExtra. Row height, colours, grid mode and one alignment per
 * column are shared state set by the Set calls and read while painting. Columns must be added
 * through InsertColumn so the alignment list stays in step with the columns. Dragging with the
 * left button extends the selection row by row from the current row.
 */
#include "controls/mglistctrlbase.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

namespace kf {

namespace {

// Every row is as high as the list says.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    explicit RowHeightDelegate(CMgListCtrlBase* list) : QStyledItemDelegate(list), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        // A row height of zero or less leaves the style's own height in place.
        if (m_list->RowHeight() > 0) {
            hint.setHeight(m_list->RowHeight());
        }
        return hint;
    }

private:
    CMgListCtrlBase* m_list;
};

}  // namespace

CMgListCtrlBase::CMgListCtrlBase(QWidget* parent)
    : QTreeWidget(parent), m_crRowBack(QGuiApplication::palette().color(QPalette::Window)) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(false);
    // Starts with no columns, so every column comes through InsertColumn and has an entry in
    // m_columnFormats.
    setColumnCount(0);
    setItemDelegate(new RowHeightDelegate(this));
}

void CMgListCtrlBase::SetBkColor(const QColor& colour) {
    m_crRowBack = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, colour);
    setPalette(pal);
    viewport()->update();
}

void CMgListCtrlBase::SetGridLines(int gridMode, int platformGrid, const QColor& vertical,
                                   const QColor& horizontal) {
    m_crVerticalGrid = vertical;
    m_crHorizontalGrid = horizontal;
    // A negative gridMode with a non-negative platformGrid switches to the palette-coloured grid,
    // which draws both vertical and horizontal lines. When both are negative, the mode already set
    // stays.
    if (gridMode >= 0) {
        m_nGridMode = gridMode;
    } else if (platformGrid >= 0) {
        m_nGridMode = gridNone;
        m_bPlatformGrid = true;
    }
    viewport()->update();
}

void CMgListCtrlBase::SetFocusFrame(bool on, const QColor& unselected, const QColor& selected) {
    m_bFocusFrame = on;
    m_crFocusUnselected = unselected;
    m_crFocusSelected = selected;
    viewport()->update();
}

void CMgListCtrlBase::SetRowHeight(int pixels) {
    m_nRowHeight = pixels;
    // Makes the view ask every row for its height again.
    doItemsLayout();
}

void CMgListCtrlBase::InsertColumn(int col, const QString& title, int width, int format) {
    const int count = columnCount();
    // Out-of-range positions are clamped, so -1 inserts first and any large value appends.
    col = std::clamp(col, 0, count);
    QStringList titles;
    for (int c = 0; c < count; ++c) {
        titles << headerItem()->text(c);
    }
    titles.insert(col, title);
    setColumnCount(count + 1);
    setHeaderLabels(titles);
    m_columnFormats.insert(m_columnFormats.begin() + col, format);
    std::vector<int> widths;
    for (int c = 0; c <= count; ++c) {
        // Existing widths shift one place right from the new column. For example, with two columns
        // of widths 80 and 60 and col 1, the widths become 80, the new width, 60. They are
        // collected before any are set, because setting them in place would overwrite values still
        // to be read.
        widths.push_back(c == col ? width : columnWidth(c < col ? c : c - 1));
    }
    for (int c = 0; c <= count; ++c) {
        setColumnWidth(c, widths[size_t(c)]);
    }
}

int CMgListCtrlBase::ColumnFormatOf(int col) const {
    // Any column without a stored format, including negative ones, reads as left-aligned.
    return col >= 0 && size_t(col) < m_columnFormats.size() ? m_columnFormats[size_t(col)]
                                                            : fmtLeft;
}

int CMgListCtrlBase::InsertItem(int row, const QString& text) {
    row = std::clamp(row, 0, topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    insertTopLevelItem(row, item);
    return row;
}

void CMgListCtrlBase::SetItemText(int row, int col, const QString& text) {
    if (QTreeWidgetItem* item = topLevelItem(row)) {
        item->setText(col, text);
    }
}

QString CMgListCtrlBase::GetItemText(int row, int col) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(col) : QString();
}

int CMgListCtrlBase::GetSelectionMark() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void CMgListCtrlBase::SetSelectionMark(int row) {
    if (QTreeWidgetItem* item = topLevelItem(row)) {
        // NoUpdate moves the current row, which is the drag anchor, without changing which rows
        // are selected.
        selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
    }
}

bool CMgListCtrlBase::IsRowSelected(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->isSelected();
}

QRect CMgListCtrlBase::RowBounds(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (!item) {
        return {};
    }
    const QRect cell = visualItemRect(item);
    // The row spans the full header length, starting left of the viewport by the horizontal scroll
    // offset, so it covers columns scrolled out of view. A missing row gives an empty rectangle.
    return QRect(-horizontalOffset(), cell.top(), header()->length(), cell.height());
}

QRect CMgListCtrlBase::CellRect(int row, int col) const {
    const QRect bounds = RowBounds(row);
    return QRect(columnViewportPosition(col), bounds.top(), columnWidth(col), bounds.height());
}

void CMgListCtrlBase::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The draw steps may change settings (the row height), as the row is drawn.
    const_cast<CMgListCtrlBase*>(this)->DrawItem(painter, index.row(), option.rect);
}

void CMgListCtrlBase::DrawItem(QPainter* dc, int row, const QRect& rowRect) {
    if (!dc) {
        return;
    }
    dc->save();
    // The stored height only grows to match a taller row rect. mouseMoveEvent uses it as the
    // height of one row.
    if (rowRect.height() >= m_nRowHeight) {
        m_nRowHeight = rowRect.height();
    }
    const bool focused = GetSelectionMark() == row;
    const bool selected = IsRowSelected(row);
    const QRect bounds = RowBounds(row);
    dc->fillRect(bounds, m_crRowBack);
    // Focus alone draws the frame in the unselected colour. Selection alone fills the row. Both
    // together fill the row, then draw the frame in the selected colour over it. A row with
    // neither keeps the plain background.
    if (focused && !selected) {
        DrawFocusFrame(false, dc, row);
    } else if (selected && !focused) {
        DrawSelectionBack(dc, row);
    } else if (selected && focused) {
        DrawSelectionBack(dc, row);
        DrawFocusFrame(true, dc, row);
    }
    DrawGridLines(dc, row, bounds);
    const QPen first = dc->pen();
    for (int col = 0; col < columnCount(); ++col) {
        // The pen is restored after each column, so a pen set by PrepareCell for one cell does not
        // carry over to the next.
        const QPen before = dc->pen();
        const QRect cell = CellRect(row, col);
        PrepareCell(dc, row, col, cell);
        DrawCellText(dc, row, col, cell);
        dc->setPen(before);
    }
    dc->setPen(first);
    DrawRowExtra(dc, row);
    dc->restore();
}

int CMgListCtrlBase::DrawFocusFrame(bool selected, QPainter* dc, int row) {
    if (!dc) {
        return -1;
    }
    if (!m_bFocusFrame) {
        return 0;
    }
    dc->save();
    dc->setPen(QPen(selected ? m_crFocusSelected : m_crFocusUnselected, 0, Qt::DotLine));
    dc->setBrush(Qt::NoBrush);
    // The one-pixel shrink keeps the frame's right and bottom edges inside the row, since a
    // stroked QRect covers one pixel more than its size.
    dc->drawRect(RowBounds(row).adjusted(0, 0, -1, -1));
    dc->restore();
    return 1;
}

int CMgListCtrlBase::DrawSelectionBack(QPainter* dc, int row) {
    if (!dc) {
        return -1;
    }
    dc->fillRect(RowBounds(row), m_crSelection);
    return 1;
}

void CMgListCtrlBase::DrawGridLines(QPainter* dc, int row, const QRect& bounds) {
    const bool vertical = m_nGridMode == gridVertical || m_nGridMode == gridBoth;
    const bool horizontal = m_nGridMode == gridHorizontal || m_nGridMode == gridBoth;
    dc->save();
    if (vertical || m_bPlatformGrid) {
        dc->setPen(
            QPen(m_bPlatformGrid ? palette().color(QPalette::Midlight) : m_crVerticalGrid, 1));
        // A vertical line is drawn at the right edge of every column but the last. Each one runs
        // the full viewport height and is drawn again with each row.
        for (int col = 0; col + 1 < columnCount(); ++col) {
            const int x = CellRect(row, col).right();
            dc->drawLine(x, 0, x, viewport()->height() - 1);
        }
    }
    if (horizontal || m_bPlatformGrid) {
        dc->setPen(
            QPen(m_bPlatformGrid ? palette().color(QPalette::Midlight) : m_crHorizontalGrid, 1));
        dc->drawLine(bounds.left(), bounds.bottom(), bounds.right(), bounds.bottom());
    }
    dc->restore();
}

int CMgListCtrlBase::DrawCellText(QPainter* dc, int row, int col, const QRect& cell) {
    const QString text = GetItemText(row, col);
    dc->save();
    dc->setPen(palette().color(QPalette::Text));
    dc->setFont(font());
    QRect box = cell;
    int align = Qt::AlignTop | Qt::TextSingleLine;
    // Right-aligned text stops 5 pixels short of the right edge, and left-aligned text starts 5
    // pixels in. Centred text uses the whole cell. Any unknown format is treated as left.
    switch (ColumnFormatOf(col)) {
        case fmtRight:
            box.setRight(box.right() - 5);
            align |= Qt::AlignRight;
            break;
        case fmtCentre:
            align |= Qt::AlignHCenter;
            break;
        default:
            box.setLeft(box.left() + 5);
            align |= Qt::AlignLeft;
            break;
    }
    dc->drawText(box, align, text);
    dc->restore();
    return 1;
}

// The default cell preparation does nothing and always reports success.
int CMgListCtrlBase::PrepareCell(QPainter*, int, int, const QRect&) {
    return 1;
}

void CMgListCtrlBase::DrawRowExtra(QPainter*, int) {}

void CMgListCtrlBase::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    const int anchor = GetSelectionMark();
    const QRect bounds = RowBounds(anchor);
    const int y = int(event->position().y());
    // The row height is kept at 1 or more so the division below never divides by zero.
    const int height = std::max(m_nRowHeight, 1);
    int direction = 0;
    int n = 0;
    if (anchor >= 0 && y < bounds.top()) {
        direction = -1;
        // Counts how many row heights the pointer lies beyond the anchor row, rounded up. For
        // example, with rows 12 high, the anchor from 48 to 60 and y at 75, n is ceil(15 / 12) =
        // 2, so the anchor and the two rows below it are selected.
        n = int(std::ceil(double(bounds.top() - y) / height));
    } else if (anchor >= 0 && y > bounds.top() + bounds.height()) {
        direction = 1;
        n = int(std::ceil(double(y - (bounds.top() + bounds.height())) / height));
    }
    if (direction != 0) {
        // Each selected row also becomes the current row, so the next move measures from the last
        // row reached. The loop stops at the first or last row of the list.
        for (int i = 0, row = anchor; i <= n; ++i, row += direction) {
            if (row < 0 || row >= topLevelItemCount()) {
                break;
            }
            SetSelectionMark(row);
            selectionModel()->select(indexFromItem(topLevelItem(row)),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // The view's own drag handling would narrow the selection to the row under the pointer.
    event->accept();
}

}  // namespace kf
