/*
 * Lays out a fixed grid of child panes with one-pixel gaps between them. CreateStatic sizes the
 * row and column tables and the pane slots, CreateView and the Set...Info calls fill them, and
 * each resize runs RecalcLayout, which lays out rows and columns independently with LayoutRowCol
 * and places each pane at its row and column span. The gap rectangles are kept as bars, which
 * paintEvent covers with the bar picture over a background of the button colour.
 */
#include "controls/gfxsplitterwnd.h"

#include <QPainter>
#include <climits>

namespace kf {

CGfxSplitterWnd::CGfxSplitterWnd(QWidget* parent) : QWidget(parent) {}

bool CGfxSplitterWnd::CreateStatic(QWidget* parent, int rows, int cols) {
    if (rows < 1 || cols < 1) {
        return false;
    }
    setParent(parent);
    m_nRows = rows;
    m_nCols = cols;
    m_rows.assign(size_t(rows), {});
    m_cols.assign(size_t(cols), {});
    // Panes are stored row by row: cell (row, col) sits at row * m_nCols + col, the same index
    // CreateView, GetPane and RecalcLayout use.
    m_panes.assign(size_t(rows * cols), nullptr);
    show();
    return true;
}

bool CGfxSplitterWnd::CreateView(int row, int col, QWidget* pane, QSize initialSize) {
    if (!pane || row < 0 || row >= m_nRows || col < 0 || col >= m_nCols) {
        return false;
    }
    pane->setParent(this);
    m_panes[size_t(row * m_nCols + col)] = pane;
    // The pane's initial size becomes the ideal height of its whole row and the ideal width of its
    // whole column, so a later pane in the same row or column overwrites it.
    m_rows[size_t(row)].nIdealSize = initialSize.height();
    m_cols[size_t(col)].nIdealSize = initialSize.width();
    pane->show();
    return true;
}

QWidget* CGfxSplitterWnd::GetPane(int row, int col) const {
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols) {
        return nullptr;
    }
    return m_panes[size_t(row * m_nCols + col)];
}

void CGfxSplitterWnd::SetRowInfo(int row, int ideal, int min) {
    if (row >= 0 && row < m_nRows) {
        m_rows[size_t(row)].nIdealSize = ideal;
        m_rows[size_t(row)].nMinSize = min;
    }
}

void CGfxSplitterWnd::SetColumnInfo(int col, int ideal, int min) {
    if (col >= 0 && col < m_nCols) {
        m_cols[size_t(col)].nIdealSize = ideal;
        m_cols[size_t(col)].nMinSize = min;
    }
}

std::vector<CGfxSplitterWnd::Span> CGfxSplitterWnd::LayoutRowCol(std::vector<RowColInfo>& info,
                                                                 int size, int gap) {
    std::vector<Span> spans(info.size());
    if (info.empty()) {
        return spans;
    }
    int left = std::max(size, 0);
    const size_t last = info.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        // An entry whose ideal size is below its minimum is hidden; the last entry gets INT_MAX so
        // that it is cut down to whatever room remains.
        info[i].nCurSize = info[i].nIdealSize < info[i].nMinSize ? 0 : info[i].nIdealSize;
    }
    info[last].nCurSize = INT_MAX;

    for (size_t i = 0; i < info.size(); ++i) {
        RowColInfo& row = info[i];
        if (left == 0) {
            row.nCurSize = 0;
            continue;
        }
        // The first entry is never hidden for lack of room, whatever its minimum.
        if (i != 0 && left < row.nMinSize) {
            // Too little room to show it: the space goes to the row before.
            row.nCurSize = 0;
            info[i - 1].nCurSize += left;
            left = 0;
        } else if (row.nCurSize != 0) {
            if (left < row.nCurSize) {
                row.nCurSize = left;
                left = 0;
            } else {
                left -= row.nCurSize;
            }
        }
        if (i != last) {
            if (left > gap) {
                left -= gap;
            } else {
                // No room for another row: the rest joins this one, less the bar's pixel.
                row.nCurSize += left;
                if (row.nCurSize > gap) {
                    row.nCurSize -= gap;
                }
                left = 0;
            }
        }
    }

    // Example with ideals 100 and 50, a size of 300 and a gap of 1: the spans come out (0,100),
    // (101,50) and (152,148), so the last one ends exactly at 300.
    int pos = 0;
    for (size_t i = 0; i < info.size(); ++i) {
        spans[i] = {pos, info[i].nCurSize};
        pos += info[i].nCurSize + gap;
    }
    return spans;
}

void CGfxSplitterWnd::RecalcLayout() {
    if (m_nRows == 0 || m_nCols == 0) {
        return;
    }
    const QRect inside = GetInsideRect();
    const auto rows = LayoutRowCol(m_rows, inside.height(), kPaneGap);
    const auto cols = LayoutRowCol(m_cols, inside.width(), kPaneGap);
    for (int r = 0; r < m_nRows; ++r) {
        for (int c = 0; c < m_nCols; ++c) {
            if (QWidget* pane = m_panes[size_t(r * m_nCols + c)]) {
                pane->setGeometry(inside.left() + cols[size_t(c)].nPos,
                                  inside.top() + rows[size_t(r)].nPos, cols[size_t(c)].nSize,
                                  rows[size_t(r)].nSize);
            }
        }
    }
    m_bars.clear();
    for (int r = 0; r + 1 < m_nRows; ++r) {
        // Each bar lies in the gap just below its row (or right of its column), one pixel thick
        // across the whole inside rectangle.
        const int y = rows[size_t(r)].nPos + rows[size_t(r)].nSize;
        m_bars.emplace_back(inside.left(), inside.top() + y, inside.width(), kBarSize);
    }
    for (int c = 0; c + 1 < m_nCols; ++c) {
        const int x = cols[size_t(c)].nPos + cols[size_t(c)].nSize;
        m_bars.emplace_back(inside.left() + x, inside.top(), kBarSize, inside.height());
    }
    for (const QRect& bar : m_bars) {
        update(bar);
    }
}

void CGfxSplitterWnd::resizeEvent(QResizeEvent*) {
    RecalcLayout();
}

void CGfxSplitterWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (m_barPicture.isNull()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QRect& bar : m_bars) {
        // The picture is laid on 980 x 1 pixels at the bar's corner, as wide as the window.
        painter.drawPixmap(QRect(bar.topLeft(), QSize(980, 1)), m_barPicture);
    }
}

}  // namespace kf
