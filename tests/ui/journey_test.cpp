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
#include "marketjourney.h"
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

// The whole window against the local market and the stand-in phone, driven as a user does
// (see FlashThroughTheWizard). Returns the wizard's lines at the end.
QStringList FlashFromTheMarket(const JourneyPhone& phone, kftest::StandIn& standIn,
                               const std::function<void(CBrushRomView*)>& atOptions = {}) {
    kftest::MarketJourney market(phone.metadata);
    standIn.AddPhone(phone.serial, phone.options);
    standIn.SetConfig(phone.serial, QStringLiteral("push_bytes_per_s"), QStringLiteral("2000000"));
    QStringList lines;
    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    [&] {
        ASSERT_TRUE(frame.Create());
        frame.show();
        ASSERT_TRUE(kftest::MainPageReady(frame.MiddleFrm()->RomMarketView()));
        ASSERT_TRUE(kftest::WaitFor(
            [&] { return frame.GetPhoneInfo().Snapshot().nState == phoneConnected; }, 30000));
        lines = kftest::FlashThroughTheWizard(frame, market, phone.screens, atOptions);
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
