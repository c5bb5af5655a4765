/*
 * Checks custom controls pixel by pixel: the numbered bitmap artwork and its sizes, the
 * three-state hover button, the bitmap progress bar, the splitter's row layout, and the preview
 * rectangle's fitting and captions. Widgets are rendered with Grab, and single pixels or whole
 * rows are compared with solid colours painted into test pictures. In this way a drawing rule
 * shows up as an exact colour mismatch. Solid builds the flat pictures, and Difference measures
 * how far two regions of one image differ.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>

#include "controls/bitmapresource.h"
#include "controls/bmpprogctrl.h"
#include "controls/gfxsplitterwnd.h"
#include "controls/hoverbutton.h"
#include "controls/previewrect.h"
#include "controls/theme.h"
#include "uitest.h"

using namespace kf;
using kftest::Grab;

namespace {

QImage Solid(int w, int h, QColor colour) {
    // ARGB32 with flat colours, so exact QColor comparisons of grabbed pixels hold.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Mean difference per channel between two equal-sized regions of an image.
double Difference(const QImage& image, QRect a, QRect b) {
    // Sums absolute differences over all four channels, using a's size for both regions, then
    // divides by pixels times four. For example, identical regions give 0, and one channel off by
    // 255 on every pixel gives 63.75.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = image.pixelColor(a.x() + x, a.y() + y);
            const QColor q = image.pixelColor(b.x() + x, b.y() + y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                   std::abs(p.blue() - q.blue()) + std::abs(p.alpha() - q.alpha());
        }
    }
    return sum / (a.width() * a.height() * 4.0);
}

TEST(Artwork, EveryBitmapNumberHasArtworkOfItsSize) {
    struct Art {
        int number;
        QSize size;
    };
    const Art art[] = {
        {130, {34, 63}},   {131, {32, 63}},   {132, {81, 252}},  {133, {81, 252}},
        {134, {81, 252}},  {135, {980, 104}}, {136, {719, 273}}, {137, {980, 31}},
        {138, {980, 520}}, {140, {107, 120}}, {141, {645, 41}},  {142, {645, 41}},
        {143, {645, 41}},  {144, {645, 41}},  {145, {645, 41}},  {146, {645, 41}},
        {147, {645, 41}},  {148, {645, 41}},  {149, {645, 41}},  {150, {2, 7}},
        {151, {10, 7}},    {152, {2, 7}},     {153, {644, 7}},   {154, {10, 15}},
        {155, {2, 15}},    {156, {2, 15}},    {157, {644, 15}},  {158, {273, 17}},
        {159, {10, 15}},   {160, {10, 15}},   {161, {315, 42}},  {162, {980, 521}},
        {164, {77, 123}},  {165, {110, 150}}, {166, {110, 150}}, {167, {110, 150}},
        {168, {980, 1}},   {169, {6, 465}},   {170, {450, 270}}, {171, {43, 42}},
        {172, {22, 19}},   {173, {642, 273}}, {177, {20, 20}},   {178, {20, 20}},
        {179, {20, 20}},   {180, {645, 41}},  {181, {75, 102}},  {182, {75, 102}},
        {183, {75, 102}},
    };
    // A contact sheet of everything, for people to look at.
    QImage sheet(1400, 3000, QImage::Format_ARGB32);
    sheet.fill(QColor(200, 200, 200));
    QPainter painter(&sheet);
    QPoint at(10, 10);
    int rowHeight = 0;
    for (const Art& a : art) {
        // Both the size table and the loaded image must agree with the expected size for each
        // number.
        EXPECT_EQ(BitmapResourceSize(a.number), a.size) << a.number;
        const QImage image = LoadBitmapImage(a.number);
        ASSERT_FALSE(image.isNull()) << a.number;
        EXPECT_EQ(image.size(), a.size) << a.number;
        // Packs the pictures left to right and wraps when the next one would cross the sheet's
        // width. A new row starts 10 pixels below the tallest picture of the row before; for
        // example, after 130 at x 10 the next picture sits at 10+34+10 = 54.
        if (at.x() + a.size.width() > sheet.width()) {
            at = QPoint(10, at.y() + rowHeight + 10);
            rowHeight = 0;
        }
        painter.drawImage(at, image);
        at.rx() += a.size.width() + 10;
        rowHeight = std::max(rowHeight, a.size.height());
    }
    painter.end();
    sheet.save(QStringLiteral(KF_TEST_SCREENSHOT_DIR "/artwork.png"));

    // Sharp on a 2x screen: drawn at twice the pixels, not scaled up.
    const QImage twice = LoadBitmapImage(135, 2.0);
    EXPECT_EQ(twice.size(), QSize(1960, 208));
    EXPECT_EQ(twice.deviceIndependentSize(), QSizeF(980, 104));
    // An unknown number gives a null pixmap.
    EXPECT_TRUE(LoadBitmapResource(99999).isNull());
}

TEST(Artwork, ThreeStateButtonsShowThreeClearlyDifferentPictures) {
    // Each of these is a strip of three equal pictures stacked vertically; integer division gives
    // each picture's height, for example 63 / 3 = 21 for 130.
    for (int number : {130, 131, 132, 133, 134, 140, 164, 165, 166, 167, 181, 182, 183}) {
        const QImage image = LoadBitmapImage(number);
        const int h = image.height() / 3;
        const QRect normal(0, 0, image.width(), h);
        const QRect hover = normal.translated(0, h);
        const QRect pressed = normal.translated(0, 2 * h);
        // Every pair must differ by more than 4 per channel on average.
        EXPECT_GT(Difference(image, normal, hover), 4.0) << number;
        EXPECT_GT(Difference(image, hover, pressed), 4.0) << number;
        EXPECT_GT(Difference(image, normal, pressed), 4.0) << number;
    }
}

class HoverButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three solid pictures of 107 x 40: red, green, blue from the top.
        QImage image(107, 120, QImage::Format_ARGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, 107, 40, Qt::red);
        painter.fillRect(0, 40, 107, 40, Qt::green);
        painter.fillRect(0, 80, 107, 40, Qt::blue);
        painter.end();
        button.move(15, 25);
        button.resize(300, 300);
        button.SetImage(QPixmap::fromImage(image));
    }
    // Samples a point inside the 107 x 40 picture, near its lower right.
    QColor Shown() { return Grab(&button).pixelColor(100, 35); }

    CHoverButton button;
};

TEST_F(HoverButtonTest, SizeIsOnePictureAtTheSameCorner) {
    EXPECT_EQ(button.geometry(), QRect(15, 25, 107, 40));
}

TEST_F(HoverButtonTest, PictureFollowsHoverPressAndCheck) {
    EXPECT_EQ(Shown(), QColor(Qt::red));
    // Sent directly, so the hover state is set without a real cursor.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.IsHovering());
    EXPECT_EQ(Shown(), QColor(Qt::green));
    // Pressed shows the third picture even while hovering.
    button.setDown(true);
    EXPECT_EQ(Shown(), QColor(Qt::blue));
    button.setDown(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.IsHovering());
    EXPECT_EQ(Shown(), QColor(Qt::red));

    // Checked shows the third picture with the mouse away.
    button.SetCheck(true);
    EXPECT_TRUE(button.GetCheck());
    EXPECT_EQ(Shown(), QColor(Qt::blue));
    button.SetCheck(false);
    EXPECT_EQ(Shown(), QColor(Qt::red));
}

TEST_F(HoverButtonTest, CaptionIsDrawnAtItsOriginInItsColour) {
    button.SetText(QStringLiteral("下一步"));
    button.SetTextPos(32, 10);
    button.SetTextColor(kCaptionColour);
    const QImage shot = Grab(&button);
    // Counts every non-red pixel of the picture; each one must lie at or right of and below the
    // caption origin 32, 10. More than 20 such pixels shows the text was actually drawn.
    int caption = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 107; ++x) {
            if (shot.pixelColor(x, y) != QColor(Qt::red)) {
                ++caption;
                EXPECT_GE(x, 32);
                EXPECT_GE(y, 10);
            }
        }
    }
    EXPECT_GT(caption, 20);
}

// Track grey, left end red with its top-left pixel the transparent key, fill green, right end
// blue; the ends are 2 pixels wide, as on the real bars.
class ProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        QImage left = Solid(2, 7, Qt::red);
        // The key colour on the left end's corner pixel must show the track through, as the check
        // at the end of the next test expects.
        left.setPixelColor(0, 0, kTransparentKey);
        bar.SetBitmaps(Solid(644, 7, Qt::gray), left, Solid(10, 7, Qt::green),
                       Solid(2, 7, Qt::blue));
        // The range equals the width, so one position is one pixel.
        bar.SetRange(0, 644);
        bar.resize(644, 7);
    }
    // One character per pixel of row 3: t track, l left, f fill, r right.
    std::string Row(int y = 3) {
        const QImage shot = Grab(&bar);
        std::string row;
        for (int x = 0; x < 644; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Any colour other than the four maps to '?', so blended or smoothed pixels fail the
            // string comparison.
            row += c == QColor(Qt::red)     ? 'l'
                   : c == QColor(Qt::green) ? 'f'
                   : c == QColor(Qt::blue)  ? 'r'
                   : c == QColor(Qt::gray)  ? 't'
                                            : '?';
        }
        return row;
    }

    CBmpProgCtrl bar;
};

TEST_F(ProgressBarTest, DrawnPixelsForEachKindOfPosition) {
    struct Case {
        int pos;
        std::string expected;
    };
    // Position 1 already shows the 2-pixel left end, and 3 shows both ends with no fill. 84 gives
    // 2+80+2 = 84 pixels, while 643 and 644 both fill all 644 pixels.
    const Case cases[] = {
        {0, std::string(644, 't')},
        {1, "ll" + std::string(642, 't')},
        {3, "llrr" + std::string(640, 't')},
        {84, "ll" + std::string(80, 'f') + "rr" + std::string(560, 't')},
        {642, "ll" + std::string(638, 'f') + "rr" + std::string(2, 't')},
        {643, "ll" + std::string(640, 'f') + "rr"},
        {644, "ll" + std::string(640, 'f') + "rr"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(bar.SetPos(c.pos));
        EXPECT_EQ(Row(), c.expected) << "position " << c.pos;
    }
    // The magenta pixel of the left end lets the track through.
    EXPECT_EQ(Grab(&bar).pixelColor(0, 0), QColor(Qt::gray));
}

TEST_F(ProgressBarTest, BarEndsExactlyAtThePositionForEveryPosition) {
    // For every position from 4 to 642, the last non-track pixel is pos-1 and the two pixels
    // before it are the right end.
    for (int pos = 4; pos <= 642; ++pos) {
        bar.SetPos(pos);
        const std::string row = Row();
        ASSERT_EQ(row.find_last_not_of('t'), size_t(pos - 1)) << "position " << pos;
        ASSERT_EQ(row.substr(size_t(pos - 2), 2), "rr") << "position " << pos;
    }
}

TEST_F(ProgressBarTest, RangeStepAndPositionRules) {
    ASSERT_TRUE(bar.SetPos(100));
    // Out-of-range positions are refused and leave the position where it was.
    EXPECT_FALSE(bar.SetPos(700));
    EXPECT_EQ(bar.GetPos(), 100);
    EXPECT_FALSE(bar.SetPos(-1));
    EXPECT_EQ(bar.GetPos(), 100);

    EXPECT_FALSE(bar.SetStep(0));
    EXPECT_TRUE(bar.SetStep(50));
    EXPECT_TRUE(bar.StepIt());
    EXPECT_EQ(bar.GetPos(), 150);
    // 150+1000 passes the maximum, so the call reports false yet the position is clamped to 644.
    EXPECT_FALSE(bar.OffsetPos(1000));
    EXPECT_EQ(bar.GetPos(), 644);

    // A reversed range is stored with its ends swapped.
    bar.SetRange(644, 0);
    int min = -1, max = -1;
    bar.GetRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 644);

    // A fresh bar counts 1 to 100 and stands at 0.
    CBmpProgCtrl fresh;
    fresh.GetRange(min, max);
    EXPECT_EQ(std::make_pair(min, max), std::make_pair(1, 100));
    EXPECT_EQ(fresh.GetPos(), 0);
    EXPECT_FALSE(fresh.SetStep(-3));
}

TEST(SplitterLayout, RowsFollowIdealSizesMinimumsAndBars) {
    using Info = CGfxSplitterWnd::RowColInfo;
    struct Case {
        const char* name;
        std::vector<Info> rows;
        int size;
        std::vector<std::pair<int, int>> spans;  // position, size
    };
    // With 1-pixel bars, the main window case gives 104+1+520+1+30 = 656. At 300 the middle row
    // gets 300-105-1 = 194 and the last row none. At 640 the last row's 14 pixels are under its
    // minimum of 50, so the middle row grows to 534. Even with no room, each bar still advances
    // the position by 1.
    const Case cases[] = {
        {"main window", {{104, 0}, {520, 0}, {30, 0}}, 656, {{0, 104}, {105, 520}, {626, 30}}},
        {"too short for the middle row",
         {{104, 0}, {520, 0}, {30, 0}},
         300,
         {{0, 104}, {105, 194}, {300, 0}}},
        {"last row below its minimum gives its room to the row before",
         {{104, 0}, {520, 0}, {0, 50}},
         640,
         {{0, 104}, {105, 534}, {640, 0}}},
        {"ideal below minimum hides the row",
         {{104, 200}, {520, 0}, {0, 0}},
         656,
         {{0, 0}, {1, 520}, {522, 134}}},
        {"one pixel left joins the row before the bar",
         {{104, 0}, {520, 0}, {30, 0}},
         626,
         {{0, 104}, {105, 520}, {626, 0}}},
        {"nothing at all", {{104, 0}, {520, 0}, {30, 0}}, 0, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Info> rows = c.rows;
        const auto spans = CGfxSplitterWnd::LayoutRowCol(rows, c.size, 1);
        ASSERT_EQ(spans.size(), c.spans.size()) << c.name;
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(std::make_pair(spans[i].nPos, spans[i].nSize), c.spans[i])
                << c.name << ", row " << i;
        }
    }
}

TEST(PreviewRect, FitKeepsTheAspectRatio) {
    struct Case {
        QSize picture, box, fit;
    };
    // The picture is scaled by the smaller of the two box ratios. For 480 x 800 in 225 x 331 the
    // scale is 331/800, which gives a width of 198.6, shown as 199. A zero side gives 0 x 0.
    const Case cases[] = {
        {{480, 800}, {225, 331}, {199, 331}}, {{800, 480}, {225, 331}, {225, 135}},
        {{10, 10}, {100, 50}, {50, 50}},  // grows as well as shrinks
        {{0, 800}, {225, 331}, {0, 0}},       {{480, 800}, {0, 331}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPreviewRect::FitSize(c.picture, c.box), c.fit) << c.picture.width();
    }
}

TEST(PreviewRect, ScreenshotSitsLeftAndTheRestIsPanelColour) {
    CPreviewRect preview;
    preview.resize(225, 331);
    preview.show();
    preview.SetPicture(Solid(480, 800, Qt::red));
    // The picture is fitted to the control with the ratio kept, and drawn at the left; columns 199
    // to 224 stay panel colour.
    EXPECT_EQ(preview.ShownSize(), QSize(199, 331));
    const QImage shot = Grab(&preview);
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(198, 330), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(199, 0), kPanelColour);
    EXPECT_EQ(shot.pixelColor(224, 330), kPanelColour);

    // Growing the control makes the picture again; a picture that fails leaves the panel.
    preview.resize(450, 662);
    // 480 x 662 / 800 = 397.2, so the picture is shown 397 pixels wide.
    EXPECT_EQ(preview.ShownSize(), QSize(397, 662));
    // A number with no artwork clears the picture, so only the panel is drawn.
    preview.LoadPicture(99999);
    EXPECT_EQ(preview.ShownSize(), QSize(0, 0));
    EXPECT_EQ(Grab(&preview).pixelColor(10, 10), kPanelColour);
}

TEST(PreviewRect, LongCaptionsAreCutInTheMiddleWhenDrawn) {
    struct Case {
        int length;
        int shownLength;
    };
    // Captions longer than 33 characters become the first 15, "..." and the last 15, which is 33
    // characters in all; 33 or fewer are kept whole.
    for (const Case& c : {Case{34, 33}, Case{33, 33}, Case{120, 33}, Case{5, 5}}) {
        QString caption;
        for (int i = 0; i < c.length; ++i) {
            caption += QChar(u'a' + i % 26);
        }
        CPreviewRect preview;
        preview.resize(315, 42);
        preview.SetCaption(caption);
        EXPECT_EQ(preview.Caption(), caption) << "not cut before it is drawn";
        // Cutting happens while drawing, so Caption returns the cut text only after this grab.
        Grab(&preview);
        EXPECT_EQ(preview.Caption().size(), c.shownLength) << c.length;
        if (c.length > 33) {
            EXPECT_EQ(preview.Caption(), caption.left(15) + "..." + caption.right(15));
        }
    }
}

TEST(PreviewRect, CaptionOverThePanelHasAWhiteBox) {
    CPreviewRect preview;
    preview.resize(315, 42);
    preview.SetCaption(QStringLiteral("点击浏览按钮"));
    preview.SetCaptionPos(13, 10);
    // The panel shows outside the caption; a white box starts at the caption origin 13, 10, and
    // some dark pixel within it proves the text was drawn.
    const QImage shot = Grab(&preview);
    EXPECT_EQ(shot.pixelColor(5, 5), kPanelColour);
    EXPECT_EQ(shot.pixelColor(13, 10), QColor(Qt::white));
    bool black = false;
    for (int x = 13; x < 120 && !black; ++x) {
        for (int y = 10; y < 35 && !black; ++y) {
            black = shot.pixelColor(x, y).lightness() < 60;
        }
    }
    EXPECT_TRUE(black);
}

}  // namespace
