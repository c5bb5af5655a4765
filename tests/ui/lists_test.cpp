/*
 * Checks two list controls by drawing them offscreen and reading single pixels from the grabbed
 * image. Each fixture builds a fixed-size list with known rows in SetUp and shows it. Each test
 * then compares colours at chosen coordinates with the geometry the control reports. The
 * picture-and-text list is checked for row layout, for clicks leaving it unchanged and for texts
 * cut at 255 characters. The report list is checked for grid lines, selection fill, the dotted
 * focus frame, column alignment and drag selection from an anchor row.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "controls/listboxch.h"
#include "controls/mglistctrlbase.h"
#include "controls/theme.h"
#include "uitest.h"

using namespace kf;
using kftest::Grab;

namespace {

// QRect's right() and bottom() are the last pixels inside, so the loops cover the whole area
// inclusively. Any pixel with HSL lightness under 80 counts as drawn text. The caller must keep
// the area inside the image.
bool HasDarkPixel(const QImage& image, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y).lightness() < 80) {
                return true;
            }
        }
    }
    return false;
}

class ListBoxTest : public ::testing::Test {
protected:
    // The panel colour is set before the rows are added, so both the rows and the empty space
    // below them show kPanelColour. A 20×20 solid red picture gives each row known pixels to test.
    void SetUp() override {
        list.resize(400, 120);
        list.SetBackColor(kPanelColour);
        QPixmap red(20, 20);
        red.fill(Qt::red);
        list.AddItem(QStringLiteral("正在检查手机"), red);
        list.AddItem(QStringLiteral("second"), red);
        list.show();
    }
    CListBoxCH list;
};

TEST_F(ListBoxTest, LineShowsPictureAndTextOnTheBackground) {
    const QImage shot = Grab(&list);
    // Each line is 24 pixels high and spans the full 400-pixel width, so the second line starts at
    // y 24.
    EXPECT_EQ(list.visualItemRect(list.item(0)), QRect(0, 0, 400, 24));
    EXPECT_EQ(list.visualItemRect(list.item(1)).top(), 24);
    EXPECT_EQ(shot.pixelColor(1, 1), kPanelColour);
    // The picture sits at x and y 2 and its 20 pixels end at 21. So (1,1) is margin and (22,22) is
    // background again.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(21, 21), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(22, 22), kPanelColour);
    // Text from x 24 and y 4, black, nowhere left of it.
    EXPECT_TRUE(HasDarkPixel(shot, QRect(24, 4, 120, 20)));
    // The two-pixel gap at x 22 and 23, between picture and text, must hold no dark pixel in the
    // whole line height.
    EXPECT_FALSE(HasDarkPixel(shot, QRect(22, 0, 2, 24)));
    // x 300 lies past the end of the first line's text, so only background shows there.
    EXPECT_EQ(shot.pixelColor(300, 12), kPanelColour);
}

TEST_F(ListBoxTest, ClickingALineNeitherSelectsNorChangesIt) {
    const QImage before = Grab(&list);
    // A press followed by a release sent straight to the viewport makes a complete click. The
    // unchanged image shows that neither a selection fill nor a focus mark was drawn.
    kftest::Press(list.viewport(), QPoint(100, 10));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 10), QPointF(100, 10),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &release);
    EXPECT_TRUE(list.selectedItems().isEmpty());
    EXPECT_EQ(Grab(&list), before);
}

TEST_F(ListBoxTest, TextsAreCutAndMissingLinesIgnored) {
    // The 300-character text is cut to 255 by AddItem; SetItemText cuts the same way, so 256 'y's
    // become 255.
    list.AddItem(QString(300, QChar('x')), QPixmap());
    EXPECT_EQ(list.ItemText(2).size(), 255);
    list.SetItemText(0, QString(256, QChar('y')));
    EXPECT_EQ(list.ItemText(0), QString(255, QChar('y')));
    // Index 7 does not exist: the call is ignored and no line is added.
    list.SetItemText(7, QStringLiteral("nowhere"));
    EXPECT_EQ(list.count(), 3);
    list.ResetItems();
    EXPECT_EQ(list.count(), 0);
    // ResetItems on an already empty list does nothing harmful, and SetItemText on index 0 then
    // still adds no line.
    list.ResetItems();
    list.SetItemText(0, QStringLiteral("nowhere"));
    EXPECT_EQ(list.count(), 0);
}

class ReportListTest : public ::testing::Test {
protected:
    // The hidden header puts row 0 at viewport y 0, and a row height of 20 places row n between y
    // n*20 and n*20+19. The columns are 250 and 120 wide, which gives the 370-pixel row width
    // RowBounds reports.
    void SetUp() override {
        list.resize(400, 200);
        list.setHeaderHidden(true);
        list.SetBkColor(Qt::white);
        list.SetRowHeight(20);
        list.InsertColumn(0, QStringLiteral("备份名称"), 250);
        list.InsertColumn(1, QStringLiteral("大小"), 120);
        for (int row = 0; row < 6; ++row) {
            list.InsertItem(row, QStringLiteral("backup-%1").arg(row));
            list.SetItemText(row, 1, QStringLiteral("%1 MB").arg(row * 100));
        }
        list.show();
    }
    CMgListCtrlBase list;
};

TEST_F(ReportListTest, SettingsOfTheRestoreListDrawLinesAndSelectionWithoutFrame) {
    list.SetFocusFrame(false, Qt::black, Qt::white);
    // The third colour goes to vertical lines and the fourth to horizontal ones, as the tests
    // below read them.
    list.SetGridLines(CMgListCtrlBase::gridHorizontal, -1, Qt::blue, QColor(0, 200, 0));
    list.SetSelectionColor(QColor(255, 200, 0));
    list.SetSelectionMark(2);
    list.topLevelItem(2)->setSelected(true);
    const QImage shot = Grab(list.viewport());
    ASSERT_EQ(list.RowBounds(1), QRect(0, 20, 370, 20));
    for (int row = 0; row < 6; ++row) {
        // The last pixel line of each row, for example y 59 for row 2, carries the green
        // horizontal line.
        EXPECT_EQ(shot.pixelColor(200, row * 20 + 19), QColor(0, 200, 0)) << row;
    }
    // The selected, focused row is filled and has no dotted frame; no vertical lines.
    EXPECT_EQ(shot.pixelColor(0, 40), QColor(255, 200, 0));
    // Row 2 spans y 40 to 59, and x 369 is its last pixel, so the fill reaches the row's far edge.
    EXPECT_EQ(shot.pixelColor(369, 45), QColor(255, 200, 0));
    // x 249 is the last pixel of the first column. It stays white because horizontal mode draws no
    // vertical lines.
    EXPECT_EQ(shot.pixelColor(249, 5), QColor(Qt::white));
}

TEST_F(ReportListTest, GridModesAndPlatformGrid) {
    // In vertical mode, lines sit on the right edge of each column, so the first one is at x 249.
    list.SetGridLines(CMgListCtrlBase::gridVertical, -1, QColor(0, 0, 255), QColor(0, 200, 0));
    QImage shot = Grab(list.viewport());
    EXPECT_EQ(shot.pixelColor(249, 5), QColor(0, 0, 255));
    // The six rows end at y 119, yet the line still shows at y 190, below them.
    EXPECT_EQ(shot.pixelColor(249, 190), QColor(0, 0, 255)) << "down to the client's bottom";
    // No horizontal line is drawn in this mode, so the bottom pixel line of row 0 is not green.
    EXPECT_NE(shot.pixelColor(200, 19), QColor(0, 200, 0));

    // A negative grid mode with a platform grid hands the lines to the platform's colours.
    list.SetGridLines(-1, 0, QColor(0, 0, 255), QColor(0, 200, 0));
    // The negative mode is stored as gridNone with the platform grid on. The given blue is then no
    // longer used at x 249.
    EXPECT_EQ(list.GridMode(), CMgListCtrlBase::gridNone);
    EXPECT_TRUE(list.PlatformGrid());
    shot = Grab(list.viewport());
    EXPECT_NE(shot.pixelColor(249, 5), QColor(0, 0, 255));
    EXPECT_NE(shot.pixelColor(249, 5), QColor(Qt::white));
}

TEST_F(ReportListTest, FocusFrameIsDottedInTheColourOfTheRowState) {
    // The first colour frames an unselected focused row, the second a selected one.
    list.SetFocusFrame(true, QColor(255, 0, 0), QColor(0, 0, 255));
    list.SetSelectionMark(1);
    QImage shot = Grab(list.viewport());
    int red = 0;
    // This counts red pixels along y 20, the top edge of row 1. A dotted frame yields more than 50
    // of the 370, but not nearly all of them.
    for (int x = 0; x < 370; ++x) {
        red += shot.pixelColor(x, 20) == QColor(255, 0, 0) ? 1 : 0;
    }
    EXPECT_GT(red, 50);
    EXPECT_LT(red, 330) << "dotted, not solid";
    // Once the row is selected, the same frame is drawn in the second colour.
    list.topLevelItem(1)->setSelected(true);
    shot = Grab(list.viewport());
    int blue = 0;
    for (int x = 0; x < 370; ++x) {
        blue += shot.pixelColor(x, 20) == QColor(0, 0, 255) ? 1 : 0;
    }
    EXPECT_GT(blue, 50);
}

TEST_F(ReportListTest, CellTextFollowsTheColumnFormat) {
    CMgListCtrlBase formats;
    formats.resize(400, 100);
    formats.setHeaderHidden(true);
    formats.SetBkColor(Qt::white);
    formats.SetRowHeight(20);
    formats.InsertColumn(0, "left", 130, CMgListCtrlBase::fmtLeft);
    formats.InsertColumn(1, "right", 130, CMgListCtrlBase::fmtRight);
    // 0x7 is neither of the named formats and stands for an unknown one.
    formats.InsertColumn(2, "other", 130, 0x7);
    formats.InsertItem(0, "MMMM");
    formats.SetItemText(0, 1, "MMMM");
    formats.SetItemText(0, 2, "MMMM");
    formats.show();
    const QImage shot = Grab(formats.viewport());
    // firstDark walks one-pixel-wide strips from `from` toward `to` (exclusive) by `step`. It
    // returns the first x holding a dark pixel, or -1 if none does.
    auto firstDark = [&](int from, int to, int step) {
        for (int x = from; x != to; x += step) {
            if (HasDarkPixel(shot, QRect(x, 0, 1, 20))) {
                return x;
            }
        }
        return -1;
    };
    // Left-aligned text starts 5 to 7 pixels into the first column.
    EXPECT_GE(firstDark(0, 130, 1), 5);
    EXPECT_LE(firstDark(0, 130, 1), 7);
    // Scanning leftward from x 259, the last pixel of the second column, the right-aligned text
    // ends 5 to 8 pixels before the edge.
    EXPECT_LE(firstDark(259, 130, -1), 259 - 5);
    EXPECT_GE(firstDark(259, 130, -1), 259 - 8);
    // The third column starts at x 260, so its text starting at 265 to 267 matches the
    // left-aligned case.
    EXPECT_GE(firstDark(260, 390, 1), 265) << "unknown formats draw as left";
    EXPECT_LE(firstDark(260, 390, 1), 267);
}

TEST_F(ReportListTest, DraggingSelectsRowsFromTheAnchor) {
    struct Case {
        int anchor;
        double rowsAway;  // negative: above the anchor's top, positive: below its bottom
        std::vector<int> selected;
    };
    const Case cases[] = {
        {4, -2.5, {1, 2, 3, 4}}, {1, -2.5, {0, 1}}, {1, 1.2, {1, 2, 3}},
        {4, 3.0, {4, 5}},        {3, 0.0, {}},
    };
    for (const Case& c : cases) {
        list.clearSelection();
        list.SetSelectionMark(c.anchor);
        const QRect anchor = list.RowBounds(c.anchor);
        // Worked cases: anchor 4 has its top at 80, and -2.5 rows gives 80 - 50 = 30, in row 1, so
        // rows 1 to 4 are selected. Anchor 1 with -2.5 gives 20 - 50 = -30, above row 0, so the
        // selection stops at 0. Anchor 1 with 1.2 gives 40 + 24 = 64, in row 3. Anchor 4 with 3.0
        // gives 100 + 60 = 160, below the last row, so rows 4 and 5 are selected. Zero lands on
        // the anchor's centre and selects nothing.
        const int y = c.rowsAway < 0   ? anchor.top() + int(c.rowsAway * 20)
                      : c.rowsAway > 0 ? anchor.top() + anchor.height() + int(c.rowsAway * 20)
                                       : anchor.center().y();
        // The buttons argument holds the left button down while the changed button is none, so the
        // viewport sees a drag rather than a press.
        QMouseEvent move(QEvent::MouseMove, QPointF(50, y), QPointF(50, y), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
        std::vector<int> selected;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.IsRowSelected(row)) {
                selected.push_back(row);
            }
        }
        EXPECT_EQ(selected, c.selected) << "anchor " << c.anchor << ", " << c.rowsAway;
    }
}

}  // namespace
