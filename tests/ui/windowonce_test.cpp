#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTest>

#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
#include "market/htmlctrl.h"
#include "market/marketurls.h"
#include "pages/mymobileview.h"
#include "pages/rommarketview.h"
#include "support/marketsite.h"
#include "uitest.h"

using namespace kf;

namespace {

// Counts the native window changes of a widget.
class WinIdSpy : public QObject {
public:
    explicit WinIdSpy(QWidget* watched) { watched->installEventFilter(this); }
    int changes = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        changes += e->type() == QEvent::WinIdChange;
        return false;
    }
};

// As the program starts: the window shows first, its browsers follow. The native window made
// at the first show is the one that is there when the market has loaded.
TEST(WindowOnce, OneNativeWindowFromShowUntilTheMarketHasLoaded) {
    kftest::MarketSite site({{QStringLiteral("one.zip"), QByteArray(1000, 'x')}}, QString());
    ASSERT_TRUE(site.error.isEmpty()) << site.error.toStdString();
    SetMarketBaseUrlForTesting(site.Url(QString()));
    SetBrowsersWaitForWindow(true);
    const auto restore = qScopeGuard([] {
        SetBrowsersWaitForWindow(false);
        SetMarketBaseUrlForTesting({});
    });

    CMainFrame frame(nullptr, CMainFrame::Options{false});
    ASSERT_TRUE(frame.Create());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const WId shown = frame.winId();
    WinIdSpy spy(&frame);
    CRomMarketView* market = frame.MiddleFrm()->RomMarketView();
    ASSERT_EQ(market->Browser(), nullptr) << "the browsers wait for the window";

    frame.CreateBrowsers();
    ASSERT_NE(market->Browser(), nullptr);
    ASSERT_TRUE(kftest::MainPageReady(market));
    ASSERT_TRUE(
        kftest::PageSays(market->Browser(), "document.querySelectorAll('.row').length === 1"));
    // The ranking of the phone page follows once the market has loaded.
    ASSERT_TRUE(kftest::WaitFor([&] { return frame.MiddleFrm()->MyMobileView()->Ranking(); }));
    kftest::SaveWhenDrawn(&frame, QStringLiteral("window-once-market"));
    EXPECT_EQ(frame.winId(), shown);
    EXPECT_EQ(spy.changes, 0);
    frame.close();
}

}  // namespace
