#pragma once

#include <QPixmap>
#include <QWidget>
#include <vector>

namespace kf {

// A static splitter with 1-pixel bars painted from a picture and no borders. It keeps no mouse
// input of its own: presses on a bar or on any part that no pane covers go on to the parent
// window, which moves itself with them, so a bar is never dragged.
class CGfxSplitterWnd : public QWidget {
    Q_OBJECT
public:
    struct RowColInfo {
        int nIdealSize = 0;
        int nMinSize = 0;
        int nCurSize = 0;
    };
    struct Span {
        int nPos = 0;
        int nSize = 0;
    };

    static constexpr int kBarSize = 1;
    static constexpr int kPaneGap = 1;

    explicit CGfxSplitterWnd(QWidget* parent = nullptr);

    bool CreateStatic(QWidget* parent, int rows, int cols);
    // Puts the pane into its cell (the splitter takes it over) with an initial ideal size.
    bool CreateView(int row, int col, QWidget* pane, QSize initialSize);
    QWidget* GetPane(int row, int col) const;
    void SetRowInfo(int row, int ideal, int min);
    void SetColumnInfo(int col, int ideal, int min);
    void SetBarPicture(const QPixmap& picture) { m_barPicture = picture; }

    void RecalcLayout();
    QRect GetInsideRect() const { return rect(); }
    // Rows (or columns) laid out along one dimension of the given size: every entry but the
    // last takes its ideal size (0 below its minimum), the last takes the rest, each is
    // followed by a gap; cur sizes are written back into info.
    static std::vector<Span> LayoutRowCol(std::vector<RowColInfo>& info, int size, int gap);
    // The bars between rows as they were last laid out.
    std::vector<QRect> BarRects() const { return m_bars; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nRows = 0;
    int m_nCols = 0;
    std::vector<RowColInfo> m_rows;
    std::vector<RowColInfo> m_cols;
    std::vector<QWidget*> m_panes;
    std::vector<QRect> m_bars;
    QPixmap m_barPicture;
};

}  // namespace kf
