#pragma once

#include <QColor>
#include <QTreeWidget>
#include <vector>

namespace kf {

// A report-view list that paints each row itself in fixed, overridable steps: background,
// selection fill, dotted focus frame, grid lines, then each cell's text and a row hook.
class CMgListCtrlBase : public QTreeWidget {
    Q_OBJECT
public:
    enum GridMode { gridNone = 0, gridVertical = 1, gridHorizontal = 2, gridBoth = 3 };
    enum ColumnFormat { fmtLeft = 0x4000, fmtRight = 0x4001, fmtCentre = 0x4002 };

    explicit CMgListCtrlBase(QWidget* parent = nullptr);

    void SetBkColor(const QColor& colour);
    void SetSelectionColor(const QColor& colour) { m_crSelection = colour; }
    void SetGridLines(int gridMode, int platformGrid, const QColor& vertical,
                      const QColor& horizontal);
    void SetFocusFrame(bool on, const QColor& unselected, const QColor& selected);
    void SetRowHeight(int pixels);
    int RowHeight() const { return m_nRowHeight; }
    int GridMode() const { return m_nGridMode; }
    bool PlatformGrid() const { return m_bPlatformGrid; }
    void ClearAll() { clear(); }

    // Columns and rows the way owners fill a report list.
    void InsertColumn(int col, const QString& title, int width, int format = fmtLeft);
    int ColumnFormatOf(int col) const;
    int InsertItem(int row, const QString& text);
    void SetItemText(int row, int col, const QString& text);
    QString GetItemText(int row, int col) const;
    int GetItemCount() const { return topLevelItemCount(); }
    // The anchor of drag selection: the row last clicked (the current row).
    int GetSelectionMark() const;
    void SetSelectionMark(int row);
    bool IsRowSelected(int row) const;
    QRect RowBounds(int row) const;

protected:
    // The draw steps; a derived list may replace any of them.
    virtual void DrawItem(QPainter* dc, int row, const QRect& rowRect);
    virtual int DrawFocusFrame(bool selected, QPainter* dc, int row);
    virtual int DrawSelectionBack(QPainter* dc, int row);
    virtual int DrawCellText(QPainter* dc, int row, int col, const QRect& cell);
    virtual int PrepareCell(QPainter* dc, int row, int col, const QRect& cell);
    virtual void DrawRowExtra(QPainter* dc, int row);

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mouseMoveEvent(QMouseEvent* event) override;

    QRect CellRect(int row, int col) const;

private:
    void DrawGridLines(QPainter* dc, int row, const QRect& bounds);

    QColor m_crRowBack;
    bool m_bFocusFrame = true;
    QColor m_crFocusUnselected{Qt::black};
    QColor m_crFocusSelected{Qt::white};
    QColor m_crVerticalGrid{Qt::lightGray};
    QColor m_crHorizontalGrid{Qt::lightGray};
    QColor m_crSelection{200, 200, 200};
    int m_nGridMode = gridNone;
    bool m_bPlatformGrid = false;
    int m_nRowHeight = 12;
    std::vector<int> m_columnFormats;
};

}  // namespace kf
