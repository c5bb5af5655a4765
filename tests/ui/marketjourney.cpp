/*
 * Builds a local market site that serves one generated ROM package and points the program at it.
 * It then walks a main window through downloading that package on the market page and flashing it
 * with the wizard. MarketJourney's constructor writes the package to a temporary folder, starts
 * the site, and redirects HOME, TMPDIR and the market base URL; its destructor restores them, so
 * it must outlive the whole journey. FlashThroughTheWizard uses those paths and the site URL,
 * saves a screenshot at each step, and returns the wizard's message lines.
 */
#include "marketjourney.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "controls/listboxch.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
#include "mainwindow/topview.h"
#include "market/htmlctrl.h"
#include "market/marketurls.h"
#include "pages/brushromview.h"
#include "pages/rommarketview.h"
#include "support/marketsite.h"
#include "support/rompackage.h"
#include "uitest.h"

using namespace kf;

namespace kftest {

MarketJourney::MarketJourney(const QByteArray& metadata)
    : m_name(QStringLiteral("KestrelOS-2.3.zip")), m_oldHome(qgetenv("HOME")) {
    RomPackage package;
    package.exactSize = 4000000;
    package.metadata = metadata;
    const QString path = m_tmp.filePath(m_name);
    // On failure, error is set and the constructor stops before the site starts. HOME, TMPDIR and
    // the URL are then left as they were.
    if (!WriteRomPackage(path, package)) {
        error = QStringLiteral("the package could not be written");
        return;
    }
    QFile rom(path);
    rom.open(QIODevice::ReadOnly);
    // Served at full speed: the rate limit of the market script would only slow the test.
    m_site = std::make_unique<MarketSite>(
        QList<MarketSite::Package>{{m_name, rom.readAll(),
                                    R"({"name": "Kestrel OS", "version": "2.3",
                                        "description": "测试用的完整刷机包。"})"}},
        QString());
    // The site's own error is copied, so an empty error means the journey is ready.
    error = m_site->error;
    qputenv("HOME", m_home.path().toUtf8());
    // qgetenv cannot tell an unset TMPDIR from an empty one. The destructor therefore treats an
    // empty saved value as unset.
    m_oldTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(m_scratch.path()));
    SetMarketBaseUrlForTesting(m_site->Url(QString()));
}

MarketJourney::~MarketJourney() {
    // The base URL is cleared first, then HOME and TMPDIR return to their saved values.
    SetMarketBaseUrlForTesting({});
    qputenv("HOME", m_oldHome);
    if (m_oldTmpDir.isEmpty()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", m_oldTmpDir);
    }
}

QStringList FlashThroughTheWizard(CMainFrame& frame, MarketJourney& journey, const QString& screens,
                                  const std::function<void(CBrushRomView*)>& atOptions) {
    QStringList lines;
    auto shot = [&](QWidget* w, const char* what) {
        SaveScreenshot(w, screens + QLatin1String(what));
    };
    // The immediately called lambda lets the ASSERT macros return early from a function that
    // returns a value. Whatever lines were gathered by then are returned.
    [&] {
        ASSERT_TRUE(journey.error.isEmpty()) << journey.error.toStdString();
        const QString name = journey.Name();
        CMiddleFrm* middle = frame.MiddleFrm();
        CRomMarketView* market = middle->RomMarketView();
        CHtmlCtrl* browser = market->Browser();
        // The top bar's market button, as the user goes to the market.
        constexpr int kTopMarketButton = 1006;
        QTest::mouseClick(frame.TopView()->findChild<QWidget*>(QString::number(kTopMarketButton)),
                          Qt::LeftButton);
        ASSERT_EQ(middle->CurrentPage(), pageMarket);
        const QString url = PackageUrl(browser, name);
        // The row's link must lead to this package on the test site, not to some other server.
        ASSERT_TRUE(url.startsWith(journey.m_site->Url("/packages/" + name))) << url.toStdString();
        const QString row = MarketRow(url);

        ASSERT_TRUE(PressRowButton(browser, url)) << "download button";
        ASSERT_TRUE(PageSays(browser, row + ".status === 'complete'"));
        SaveWhenDrawn(&frame, screens + QStringLiteral("market"));
        const QString downloaded =
            journey.m_home.filePath("Documents/KestrelFlasher/Download/Rom/" + name);
        // The download lands under the redirected HOME's documents folder. Its hash must match the
        // written package.
        EXPECT_EQ(FileSha256(downloaded), FileSha256(journey.m_tmp.filePath(name)));

        CBrushRomView* wizard = middle->BrushRomView();
        // A second press on the same row button, after the download, starts flashing and switches
        // to the flash page.
        ASSERT_TRUE(PressRowButton(browser, url)) << "flash button";
        ASSERT_TRUE(WaitFor([&] { return middle->CurrentPage() == pageFlash; }));
        EXPECT_EQ(wizard->Step(), CBrushRomView::stepChooseRom);
        EXPECT_EQ(wizard->RomPath(), downloaded);
        EXPECT_EQ(frame.GetPhoneInfo().Snapshot().strRomPath, downloaded);
        QTest::qWait(50);
        shot(&frame, "step0");

        // click presses a wizard button by its id, waits for any package check to end, then calls
        // ConfirmJob.
        auto click = [&](int id) {
            QTest::mouseClick(wizard->findChild<QWidget*>(QString::number(id)), Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return !wizard->IsCheckingPackage(); }));
            ConfirmJob(wizard);
        };
        click(CBrushRomView::idNext);
        ASSERT_EQ(wizard->Step(), CBrushRomView::stepOptions);
        if (atOptions) {
            QTest::qWait(50);
            shot(&frame, "step1");
            atOptions(wizard);
        }
        click(CBrushRomView::idNext);
        ASSERT_EQ(wizard->Step(), CBrushRomView::stepFlashing);
        // The third screenshot waits until more than four message lines are shown or the flash is
        // done.
        ASSERT_TRUE(WaitFor([&] {
            return wizard->Messages()->count() > 4 || wizard->Step() == CBrushRomView::stepDone;
        }));
        QTest::qWait(1000);
        shot(&frame, "step2");

        ASSERT_TRUE(WaitFor([&] { return wizard->Step() == CBrushRomView::stepDone; }, 180000));
        // The phone leaves for recovery and comes back; the search that finds it brings the
        // verdict.
        auto verdictShown = [&] {
            // The verdict counts as shown once any message line starts with one of the four result
            // texts.
            for (int i = 0; i < wizard->Messages()->count(); ++i) {
                const QString line = wizard->Messages()->ItemText(i);
                for (const QString& verdict :
                     {QStringLiteral("刷机成功"), QStringLiteral("刷机失败"),
                      QStringLiteral("结果未知"), QStringLiteral("恢复模式没有运行")}) {
                    if (line.startsWith(verdict)) {
                        return true;
                    }
                }
            }
            return false;
        };
        ASSERT_TRUE(WaitFor(verdictShown, 180000));
        QTest::qWait(300);
        shot(&frame, "step3");
        for (int i = 0; i < wizard->Messages()->count(); ++i) {
            lines << wizard->Messages()->ItemText(i);
        }

        // Next after the verdict returns the wizard to choosing a ROM and the window to the market
        // page.
        click(CBrushRomView::idNext);
        EXPECT_EQ(wizard->Step(), CBrushRomView::stepChooseRom);
        EXPECT_EQ(middle->CurrentPage(), pageMarket);
        SaveWhenDrawn(&frame, screens + QStringLiteral("back"));
    }();
    return lines;
}

}  // namespace kftest
