/*
 * Sets up the backup list: a hidden, fixed header, single selection, light row and selection
 * colours, a horizontal line under each row and 40-pixel rows. SetColumns builds the columns from
 * a text description, and DrawCellText moves each cell's text down and, in the first column, puts
 * the small picture in front of it.
 */
#include "controls/restorelistctrl.h"

#include <QPainter>

namespace kf {

CRestoreListCtrl::CReportHeaderCtrl::CReportHeaderCtrl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent) {
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsMovable(false);
    setSectionsClickable(false);
    setStretchLastSection(false);
}

CRestoreListCtrl::CRestoreListCtrl(QWidget* parent)
    : CMgListCtrlBase(parent), m_pHeader(new CReportHeaderCtrl(this)) {
    setHeader(m_pHeader);
    m_pHeader->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    SetBkColor(QColor(247, 251, 252));
    SetSelectionColor(QColor(211, 230, 237));
    // Only horizontal lines are drawn. The -1 leaves the palette grid off, and the vertical colour
    // is set but not used in this mode.
    SetGridLines(gridHorizontal, -1, QColor(226, 236, 239), QColor(226, 236, 239));
    SetFocusFrame(false, Qt::black, Qt::white);
    SetRowHeight(kRowHeight);
}

bool CRestoreListCtrl::SetColumns(const QString& columns) {
    for (const QString& part : columns.split(QLatin1Char(';'))) {
        const qsizetype first = part.indexOf(QLatin1Char(','));
        if (first < 0) {
            // A part with no comma, such as the empty one after a trailing ';', ends parsing there
            // and counts as success, so no later columns are added.
            return true;
        }
        const QString name = part.left(first);
        int format = fmtLeft;
        QString widthText = part.mid(first + 1);
        const qsizetype second = part.indexOf(QLatin1Char(','), first + 1);
        if (second >= 0) {
            const int alignment = part.mid(first + 1, second - first - 1).trimmed().toInt();
            // For example, "Size,2,80" gives a right-aligned column named "Size", 80 pixels wide.
            // The name is not trimmed, and a width that is missing or under 1 becomes 1.
            format = alignment == 1 ? fmtCentre : alignment == 2 ? fmtRight : fmtLeft;
            widthText = part.mid(second + 1);
        }
        const int width = std::max(widthText.trimmed().toInt(), 1);
        const int before = columnCount();
        InsertColumn(before, name, width, format);
        if (columnCount() != before + 1) {
            return false;
        }
    }
    return true;
}

int CRestoreListCtrl::DrawCellText(QPainter* dc, int row, int col, const QRect& cell) {
    // Text starts 10 pixels below the cell top. In the first column the picture sits 5 pixels in,
    // and the text starts 37 pixels in.
    QRect text = cell.translated(0, 10);
    if (col == 0 && !m_smallImage.isNull()) {
        dc->drawPixmap(text.left() + 5, text.top(), m_smallImage);
        text.setLeft(text.left() + 37);
    }
    return CMgListCtrlBase::DrawCellText(dc, row, col, text);
}

}  // namespace kf
