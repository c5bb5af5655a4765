#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>

#include "controls/bitmapresource.h"
#include "mainwindow/bottomstatusview.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
#include "pages/nonemobileview.h"
#include "pages/pageview.h"
#include "platform/appmessage.h"
#include "platform/windowregistry.h"
#include "support/standin.h"
#include "uitest.h"

using namespace kf;

namespace {

// The whole window against the phone stand-in as adb: the device search finds the phone,
// and the status strip and the pages follow.
TEST(Connection, PhoneBehindAdbIsShownWithMakerModelAndBlueLamp) {
    kftest::StandIn standIn;
    kftest::PhoneOptions phone;
    phone.props[QStringLiteral("ro.product.manufacturer")] = QStringLiteral("Kestrel");
    phone.props[QStringLiteral("ro.product.model")] = QStringLiteral("KF One");
    standIn.AddPhone(QStringLiteral("KF0001"), phone);

    // A stand-in for the phone details window in its slot (taken over from the real one once
    // the window is made): it hears of each screenshot.
    int screenshots = 0;
    QObject details;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (AppMessageEvent::Is(e) &&
                static_cast<AppMessageEvent*>(e)->message == WM_SCREENSHOT_READY) {
                ++*count;
            }
            return false;
        }
    } counter(&screenshots);
    details.installEventFilter(&counter);

    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    g_windowRegistry.Set(slotPhoneDetails, &details);
    frame.show();
    CBottomStatusView* status = frame.BottomStatusView();
    ASSERT_TRUE(kftest::WaitFor([&] { return status->IsLampOn(); }, 30000))
        << status->ConnectionText().toStdString();
    EXPECT_EQ(status->ConnectionText(), QStringLiteral("已连接： Kestrel KF One"));
    EXPECT_EQ(frame.GetPhoneInfo().Snapshot().nState, phoneConnected);
    // The market page stays in front when a phone arrives.
    EXPECT_EQ(frame.MiddleFrm()->CurrentPage(), pageMarket);
    if (auto* box = frame.NotificationWarning()) {
        // Without udev (a container) the warning says so once and the program runs on.
        EXPECT_TRUE(static_cast<QMessageBox*>(box)->text().startsWith(
            QStringLiteral("Can't register device notification: ")));
        EXPECT_FALSE(frame.NotificationErrors().isEmpty());
    }

    // The capture thread, started with the window, takes the phone's screen.
    EXPECT_TRUE(kftest::WaitFor([&] { return screenshots > 0; }, 30000));
    EXPECT_FALSE(frame.GetPhoneInfo().Screenshot().IsNull());
    g_windowRegistry.Clear(slotPhoneDetails, &details);

    // The phone goes away: the next search finds none.
    frame.MiddleFrm()->ShowPage(pagePhone);
    standIn.RemovePhone(QStringLiteral("KF0001"));
    frame.StartDeviceSearch();
    ASSERT_TRUE(kftest::WaitFor([&] { return !status->IsLampOn(); }, 30000));
    EXPECT_EQ(status->ConnectionText(), QStringLiteral("未连接设备"));
    EXPECT_EQ(frame.MiddleFrm()->CurrentPage(), pageNoPhone);

    frame.close();
    EXPECT_FALSE(frame.IsRunning());
}

// A phone that is listed but not ready: the strip says so and the no-phone page says what to do.
TEST(Connection, PhonesThatAreNotReadySayWhatToDo) {
    kftest::StandIn standIn;
    CMainFrame frame(nullptr, CMainFrame::Options{true, 0});
    ASSERT_TRUE(frame.Create());
    frame.show();
    frame.MiddleFrm()->ShowPage(pageNoPhone);
    CBottomStatusView* status = frame.BottomStatusView();
    auto* page = frame.MiddleFrm()->NoneMobileView();
    const struct {
        const char* state;
        const char* text;
        const char* hint;  // a piece of the page's advice
    } cases[] = {
        {"unauthorized", "请在手机上允许USB调试", "允许USB调试吗"},
        {"no permissions", "没有权限访问手机", "android-sdk-platform-tools-common"},
        {"offline", "手机离线，正在等待", "离线"},
        {"sideload", "手机处于侧载模式", "侧载"},
        {"bootloader", "手机处于Bootloader模式", "Bootloader"},
    };
    const QImage notDetected = LoadBitmapResource(136, page->devicePixelRatioF()).toImage();
    for (const auto& c : cases) {
        standIn.AddPhone(QStringLiteral("A"), {.state = QString::fromUtf8(c.state)});
        frame.StartDeviceSearch();
        ASSERT_TRUE(kftest::WaitFor(
            [&] { return status->ConnectionText() == QString::fromUtf8(c.text); }, 30000))
            << c.state << ": " << status->ConnectionText().toStdString();
        EXPECT_FALSE(status->IsLampOn());
        EXPECT_EQ(frame.GetPhoneInfo().Snapshot().nState, phoneAbsent) << c.state;
        ASSERT_TRUE(kftest::WaitFor([&] { return page->Hint()->isVisible(); }));
        EXPECT_TRUE(page->Hint()->text().contains(QString::fromUtf8(c.hint))) << c.state;
        // The picture's headline no longer says that no phone was detected.
        EXPECT_NE(page->Picture()->pixmap().toImage(), notDetected) << c.state;
        kftest::SaveScreenshot(&frame, QStringLiteral("nophone-%1")
                                           .arg(QString::fromUtf8(c.state))
                                           .replace(QLatin1Char(' '), QLatin1Char('-')));
    }
    // A phone in a recovery that is not TWRP is offered for what it can do there.
    standIn.AddPhone(QStringLiteral("A"), {.state = QStringLiteral("recovery")});
    frame.StartDeviceSearch();
    ASSERT_TRUE(kftest::WaitFor(
        [&] {
            return status->ConnectionText() ==
                   QStringLiteral("手机处于恢复模式（不是TWRP），可通过ADB sideload刷入");
        },
        30000))
        << status->ConnectionText().toStdString();
    EXPECT_EQ(frame.GetPhoneInfo().Snapshot().nState, phoneConnected);
    EXPECT_EQ(frame.GetPhoneInfo().Snapshot().shape.mode, PhoneMode::otherRecovery);
    kftest::SaveScreenshot(&frame, QStringLiteral("phone-in-other-recovery"));

    // Two ready phones: neither is taken, and the user is asked to keep one.
    standIn.AddPhone(QStringLiteral("A"));
    standIn.AddPhone(QStringLiteral("B"));
    frame.StartDeviceSearch();
    ASSERT_TRUE(kftest::WaitFor(
        [&] { return status->ConnectionText() == QStringLiteral("连接了多部手机，请只保留一部"); },
        30000))
        << status->ConnectionText().toStdString();
    EXPECT_EQ(frame.GetPhoneInfo().Snapshot().nState, phoneAbsent);
    ASSERT_TRUE(kftest::WaitFor([&] { return page->Hint()->isVisible(); }));
    kftest::SaveScreenshot(&frame, QStringLiteral("nophone-several"));
    standIn.RemovePhone(QStringLiteral("B"));

    // Plainly no phone: the picture alone tells how to plug one in.
    standIn.RemovePhone(QStringLiteral("A"));
    frame.StartDeviceSearch();
    ASSERT_TRUE(kftest::WaitFor(
        [&] { return status->ConnectionText() == QStringLiteral("未连接设备"); }, 30000));
    EXPECT_TRUE(kftest::WaitFor([&] { return !page->Hint()->isVisible(); }));
    EXPECT_EQ(page->Picture()->pixmap().toImage(), notDetected);
    frame.close();
}

// The phone drops off (a pulled cable on a phone reached over the network leaves it offline)
// and no device event comes: the capture thread notices and the window follows.
TEST(Connection, APhoneThatDropsOffIsShownGone) {
    kftest::StandIn standIn;
    standIn.AddPhone(QStringLiteral("A"));
    CMainFrame frame(nullptr, CMainFrame::Options{true, 0});
    ASSERT_TRUE(frame.Create());
    frame.show();
    CBottomStatusView* status = frame.BottomStatusView();
    ASSERT_TRUE(kftest::WaitFor([&] { return status->IsLampOn(); }, 30000));
    frame.MiddleFrm()->ShowPage(pagePhone);

    standIn.SetConfig(QStringLiteral("A"), QStringLiteral("state"), QStringLiteral("offline"));
    // The lamp goes out as soon as a search starts; the final text comes when it ends.
    EXPECT_TRUE(kftest::WaitFor(
        [&] { return status->ConnectionText() == QStringLiteral("手机离线，正在等待"); }, 30000))
        << status->ConnectionText().toStdString();
    EXPECT_FALSE(status->IsLampOn());
    EXPECT_TRUE(
        kftest::WaitFor([&] { return frame.MiddleFrm()->CurrentPage() == pageNoPhone; }, 30000));
    frame.close();
}

// Closing the window while adb hangs ends adb at once and leaves nothing behind.
TEST(Connection, ClosingWhileAdbHangsEndsAdb) {
    kftest::StandIn standIn;
    standIn.AddPhone(QStringLiteral("A"));
    standIn.Hang({QStringLiteral("devices")});
    {
        CMainFrame frame(nullptr, CMainFrame::Options{true, 0});
        ASSERT_TRUE(frame.Create());
        frame.show();
        // The search's adb and its helper, besides the tracker.
        ASSERT_TRUE(kftest::WaitFor([&] { return standIn.Pids().size() >= 3; }, 30000));
        frame.close();
        EXPECT_FALSE(frame.IsRunning());
    }
    EXPECT_TRUE(kftest::WaitFor([&] { return standIn.RunningPids().isEmpty(); }, 30000));
}

}  // namespace
