#include <gtest/gtest.h>

#include <QMessageBox>

#include "mainwindow/bottomstatusview.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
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

}  // namespace
