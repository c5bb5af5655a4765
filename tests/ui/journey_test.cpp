#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "controls/hoverbutton.h"
#include "controls/listboxch.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
#include "pages/brushromview.h"
#include "platform/appmessage.h"
#include "platform/windowregistry.h"
#include "support/rompackage.h"
#include "support/standin.h"
#include "uitest.h"

using namespace kf;

namespace {

// The whole window with the device link running against the stand-in phone: a package handed
// to the wizard as the market page hands it, next, next, and the phone's return (found by the
// device search itself) brings recovery's verdict to step 3.
TEST(Journey, FlashFromTheWindowEndsWithRecoverysVerdict) {
    kftest::StandIn standIn;
    const QString serial = QStringLiteral("KFJRN0001");
    standIn.AddPhone(serial);
    standIn.SetConfig(serial, QStringLiteral("push_bytes_per_s"), QStringLiteral("2000000"));
    QTemporaryDir tmp;
    const QString rom = tmp.filePath(QStringLiteral("KestrelOS-2.3.zip"));
    kftest::RomPackage package;
    package.exactSize = 4000000;
    ASSERT_TRUE(kftest::WriteRomPackage(rom, package));

    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    ASSERT_TRUE(kftest::WaitFor(
        [&] { return frame.GetPhoneInfo().Snapshot().nState == phoneConnected; }, 30000));
    CMiddleFrm* middle = frame.MiddleFrm();
    CBrushRomView* wizard = middle->BrushRomView();
    auto click = [&](int id) {
        QTest::mouseClick(wizard->findChild<QWidget*>(QString::number(id)), Qt::LeftButton);
    };

    // What the market page does for a downloaded package's flash button.
    g_windowRegistry.Send(slotFlashWizard, WM_FLASH_PACKAGE, 0, reinterpret_cast<qintptr>(&rom));
    middle->ShowPage(pageFlash);
    EXPECT_EQ(wizard->RomPath(), rom);
    EXPECT_EQ(frame.GetPhoneInfo().Snapshot().strRomPath, rom);
    click(CBrushRomView::idNext);
    ASSERT_EQ(wizard->Step(), CBrushRomView::stepOptions);
    click(CBrushRomView::idNext);
    ASSERT_EQ(wizard->Step(), CBrushRomView::stepFlashing);
    ASSERT_TRUE(kftest::WaitFor([&] {
        return wizard->Messages()->count() > 4 || wizard->Step() == CBrushRomView::stepDone;
    }));
    QTest::qWait(1000);
    kftest::SaveScreenshot(&frame, QStringLiteral("journey-step2"));

    ASSERT_TRUE(kftest::WaitFor([&] { return wizard->Step() == CBrushRomView::stepDone; }, 60000));
    // The phone leaves for recovery and comes back; the search that finds it brings the
    // verdict.
    ASSERT_TRUE(kftest::WaitFor([&] { return wizard->Messages()->count() == 7; }, 60000));
    EXPECT_TRUE(wizard->Messages()->ItemText(6).startsWith(QStringLiteral("刷机成功")));
    QTest::qWait(50);
    kftest::SaveScreenshot(&frame, QStringLiteral("journey-step3"));
    EXPECT_EQ(
        standIn.ReadFile(serial, QStringLiteral("/sdcard/KestrelFlasher/KestrelOS-2.3.zip")).size(),
        4000000);

    click(CBrushRomView::idNext);
    EXPECT_EQ(wizard->Step(), CBrushRomView::stepChooseRom);
    EXPECT_EQ(middle->CurrentPage(), pageMarket);
    frame.close();
}

}  // namespace
