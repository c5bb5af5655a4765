#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "controls/hoverbutton.h"
#include "controls/listboxch.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
#include "market/htmlctrl.h"
#include "market/marketurls.h"
#include "pages/brushromview.h"
#include "pages/rommarketview.h"
#include "platform/appmessage.h"
#include "platform/windowregistry.h"
#include "support/marketsite.h"
#include "support/rompackage.h"
#include "support/standin.h"
#include "uitest.h"

using namespace kf;

namespace {

// The whole window against the local market and the stand-in phone, driven as a user does: the
// market page's download button fetches a package, its flash button hands it to the wizard,
// next, next, and the phone's return (found by the device search itself) brings recovery's
// verdict to step 3; "完 成" goes back to the market.
TEST(Journey, FlashFromTheMarketEndsWithRecoverysVerdict) {
    const QString name = QStringLiteral("KestrelOS-2.3.zip");
    QTemporaryDir tmp;
    kftest::RomPackage package;
    package.exactSize = 4000000;
    ASSERT_TRUE(kftest::WriteRomPackage(tmp.filePath(name), package));
    QFile rom(tmp.filePath(name));
    ASSERT_TRUE(rom.open(QIODevice::ReadOnly));
    // Served at full speed: the rate limit of the market script would only slow the test.
    kftest::MarketSite site({{name, rom.readAll(),
                              R"({"name": "Kestrel OS", "version": "2.3",
                                  "description": "测试用的完整刷机包。"})"}},
                            QString());
    ASSERT_TRUE(site.error.isEmpty()) << site.error.toStdString();
    // A fresh documents folder, so the package is downloaded rather than found.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    SetMarketBaseUrlForTesting(site.Url(QString()));
    const auto restore = qScopeGuard([&] {
        SetMarketBaseUrlForTesting({});
        qputenv("HOME", oldHome);
    });

    kftest::StandIn standIn;
    const QString serial = QStringLiteral("KFJRN0001");
    standIn.AddPhone(serial);
    standIn.SetConfig(serial, QStringLiteral("push_bytes_per_s"), QStringLiteral("2000000"));

    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    CMiddleFrm* middle = frame.MiddleFrm();
    CRomMarketView* market = middle->RomMarketView();
    CHtmlCtrl* browser = market->Browser();
    ASSERT_TRUE(kftest::MainPageReady(market));
    ASSERT_TRUE(kftest::WaitFor(
        [&] { return frame.GetPhoneInfo().Snapshot().nState == phoneConnected; }, 30000));
    const QString url = kftest::PackageUrl(browser, name);
    ASSERT_TRUE(url.startsWith(site.Url("/packages/" + name))) << url.toStdString();
    const QString row = kftest::MarketRow(url);

    ASSERT_TRUE(kftest::PressRowButton(browser, url)) << "download button";
    ASSERT_TRUE(kftest::PageSays(browser, row + ".status === 'complete'"));
    kftest::SaveWhenDrawn(&frame, QStringLiteral("journey-market"));
    const QString downloaded = home.filePath("Documents/KestrelFlasher/Download/Rom/" + name);
    EXPECT_EQ(kftest::FileSha256(downloaded), kftest::FileSha256(tmp.filePath(name)));

    CBrushRomView* wizard = middle->BrushRomView();
    ASSERT_TRUE(kftest::PressRowButton(browser, url)) << "flash button";
    ASSERT_TRUE(kftest::WaitFor([&] { return middle->CurrentPage() == pageFlash; }));
    EXPECT_EQ(wizard->Step(), CBrushRomView::stepChooseRom);
    EXPECT_EQ(wizard->RomPath(), downloaded);
    EXPECT_EQ(frame.GetPhoneInfo().Snapshot().strRomPath, downloaded);
    QTest::qWait(50);
    kftest::SaveScreenshot(&frame, QStringLiteral("journey-step0"));

    auto click = [&](int id) {
        QTest::mouseClick(wizard->findChild<QWidget*>(QString::number(id)), Qt::LeftButton);
    };
    click(CBrushRomView::idNext);
    ASSERT_EQ(wizard->Step(), CBrushRomView::stepOptions);
    click(CBrushRomView::idNext);
    ASSERT_EQ(wizard->Step(), CBrushRomView::stepFlashing);
    ASSERT_TRUE(kftest::WaitFor([&] {
        return wizard->Messages()->count() > 4 || wizard->Step() == CBrushRomView::stepDone;
    }));
    QTest::qWait(1000);
    kftest::SaveScreenshot(&frame, QStringLiteral("journey-step2"));

    ASSERT_TRUE(kftest::WaitFor([&] { return wizard->Step() == CBrushRomView::stepDone; }, 180000));
    // The phone leaves for recovery and comes back; its return brings the verdict below the
    // closing words and the line that waits for it.
    ASSERT_TRUE(kftest::WaitFor([&] { return wizard->Messages()->count() == 9; }, 180000));
    EXPECT_TRUE(wizard->Messages()->ItemText(8).startsWith(QStringLiteral("刷机成功")));
    QTest::qWait(50);
    kftest::SaveScreenshot(&frame, QStringLiteral("journey-step3"));
    EXPECT_EQ(standIn.ReadFile(serial, QStringLiteral("/sdcard/KestrelFlasher/") + name).size(),
              4000000);

    click(CBrushRomView::idNext);
    EXPECT_EQ(wizard->Step(), CBrushRomView::stepChooseRom);
    EXPECT_EQ(middle->CurrentPage(), pageMarket);
    kftest::SaveWhenDrawn(&frame, QStringLiteral("journey-back"));
    frame.close();
}

}  // namespace
