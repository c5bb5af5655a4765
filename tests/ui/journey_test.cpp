#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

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

// What differs between the phones a journey flashes.
struct JourneyPhone {
    QString serial;
    kftest::PhoneOptions options;
    QByteArray metadata;  // the package's META-INF/com/android/metadata, if any
    QString screens;      // prefix of the saved screens
};

// The whole window against the local market and the stand-in phone, driven as a user does: the
// market page's download button fetches a package, its flash button hands it to the wizard,
// next, next, and the phone's return (found by the device search itself) brings the verdict to
// step 3; "完 成" goes back to the market. Returns the wizard's lines at the end.
QStringList FlashFromTheMarket(const JourneyPhone& phone, kftest::StandIn& standIn,
                               const std::function<void(CBrushRomView*)>& atOptions = {}) {
    const QString name = QStringLiteral("KestrelOS-2.3.zip");
    QStringList lines;
    QTemporaryDir tmp;
    kftest::RomPackage package;
    package.exactSize = 4000000;
    package.metadata = phone.metadata;
    EXPECT_TRUE(kftest::WriteRomPackage(tmp.filePath(name), package));
    QFile rom(tmp.filePath(name));
    EXPECT_TRUE(rom.open(QIODevice::ReadOnly));
    // Served at full speed: the rate limit of the market script would only slow the test.
    kftest::MarketSite site({{name, rom.readAll(),
                              R"({"name": "Kestrel OS", "version": "2.3",
                                  "description": "测试用的完整刷机包。"})"}},
                            QString());
    EXPECT_TRUE(site.error.isEmpty()) << site.error.toStdString();
    // A fresh documents folder, so the package is downloaded rather than found.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    SetMarketBaseUrlForTesting(site.Url(QString()));
    const auto restore = qScopeGuard([&] {
        SetMarketBaseUrlForTesting({});
        qputenv("HOME", oldHome);
    });
    standIn.AddPhone(phone.serial, phone.options);
    standIn.SetConfig(phone.serial, QStringLiteral("push_bytes_per_s"), QStringLiteral("2000000"));
    auto shot = [&](QWidget* w, const char* what) {
        kftest::SaveScreenshot(w, phone.screens + QLatin1String(what));
    };

    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    [&] {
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
        kftest::SaveWhenDrawn(&frame, phone.screens + QStringLiteral("market"));
        const QString downloaded = home.filePath("Documents/KestrelFlasher/Download/Rom/" + name);
        EXPECT_EQ(kftest::FileSha256(downloaded), kftest::FileSha256(tmp.filePath(name)));

        CBrushRomView* wizard = middle->BrushRomView();
        ASSERT_TRUE(kftest::PressRowButton(browser, url)) << "flash button";
        ASSERT_TRUE(kftest::WaitFor([&] { return middle->CurrentPage() == pageFlash; }));
        EXPECT_EQ(wizard->Step(), CBrushRomView::stepChooseRom);
        EXPECT_EQ(wizard->RomPath(), downloaded);
        EXPECT_EQ(frame.GetPhoneInfo().Snapshot().strRomPath, downloaded);
        QTest::qWait(50);
        shot(&frame, "step0");

        auto click = [&](int id) {
            QTest::mouseClick(wizard->findChild<QWidget*>(QString::number(id)), Qt::LeftButton);
            ASSERT_TRUE(kftest::WaitFor([&] { return !wizard->IsCheckingPackage(); }));
            kftest::ConfirmJob(wizard);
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
        ASSERT_TRUE(kftest::WaitFor([&] {
            return wizard->Messages()->count() > 4 || wizard->Step() == CBrushRomView::stepDone;
        }));
        QTest::qWait(1000);
        shot(&frame, "step2");

        ASSERT_TRUE(
            kftest::WaitFor([&] { return wizard->Step() == CBrushRomView::stepDone; }, 180000));
        // The phone leaves for recovery and comes back; the search that finds it brings the
        // verdict.
        auto verdictShown = [&] {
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
        ASSERT_TRUE(kftest::WaitFor(verdictShown, 180000));
        QTest::qWait(300);
        shot(&frame, "step3");
        for (int i = 0; i < wizard->Messages()->count(); ++i) {
            lines << wizard->Messages()->ItemText(i);
        }

        click(CBrushRomView::idNext);
        EXPECT_EQ(wizard->Step(), CBrushRomView::stepChooseRom);
        EXPECT_EQ(middle->CurrentPage(), pageMarket);
        kftest::SaveWhenDrawn(&frame, phone.screens + QStringLiteral("back"));
    }();
    frame.close();
    return lines;
}

TEST(Journey, FlashFromTheMarketEndsWithRecoverysVerdict) {
    kftest::StandIn standIn;
    const JourneyPhone phone{QStringLiteral("KFJRN0001"), {}, {}, QStringLiteral("journey-")};
    const QStringList lines = FlashFromTheMarket(phone, standIn);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("刷机成功")))
        << lines.join('|').toStdString();
    EXPECT_EQ(
        standIn.ReadFile(phone.serial, QStringLiteral("/sdcard/KestrelFlasher/KestrelOS-2.3.zip"))
            .size(),
        4000000);
}

// A phone of today with its stock recovery and no root: the options step says the package goes
// by ADB sideload and why backup and wipe are off; the verdict comes from the build after.
TEST(Journey, APhoneOfTodayIsFlashedBySideload) {
    kftest::StandIn standIn;
    JourneyPhone phone{QStringLiteral("KFJRN0013"), kftest::TodayPhone(QStringLiteral("none")),
                       "post-build-incremental=200\npost-timestamp=1764547200\npre-device=swift\n",
                       QStringLiteral("journey-today-")};
    phone.options.config.insert(QStringLiteral("recovery"), QStringLiteral("stock"));
    phone.options.config.insert(QStringLiteral("reboot_offline_ms"), QStringLiteral("300"));
    // Slow enough for the sending screen to be seen.
    phone.options.config.insert(QStringLiteral("sideload_bytes_per_s"), QStringLiteral("1000000"));
    const QStringList lines = FlashFromTheMarket(phone, standIn, [](CBrushRomView* wizard) {
        const auto* path = wizard->findChild<QLabel*>(QString::number(CBrushRomView::idPathLine));
        ASSERT_TRUE(path);
        EXPECT_TRUE(path->isVisible());
        EXPECT_EQ(
            path->text(),
            QStringLiteral("通过 ADB sideload 刷入（无需 Root），手机会自动进入 sideload 模式"));
        const auto* backup = wizard->findChild<QWidget*>(QString::number(CBrushRomView::idBackup));
        const auto* wipe = wizard->findChild<QWidget*>(QString::number(CBrushRomView::idFlashNew));
        EXPECT_FALSE(backup->isEnabled());
        EXPECT_FALSE(wipe->isEnabled());
        EXPECT_EQ(wizard->ChosenPath().method, RecoveryMethod::Sideload);
    });
    EXPECT_TRUE(lines.contains(QStringLiteral("已安装：手机现在运行的是刷机包的版本")))
        << lines.join('|').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("刷机成功")).size() == 1)
        << lines.join('|').toStdString();
    // Sideload copies nothing to the card.
    EXPECT_TRUE(
        standIn.ReadFile(phone.serial, QStringLiteral("/sdcard/KestrelFlasher/KestrelOS-2.3.zip"))
            .isEmpty());
}

}  // namespace
