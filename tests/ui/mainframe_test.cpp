#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <thread>

#include "controls/bitmapresource.h"
#include "controls/gfxsplitterwnd.h"
#include "controls/hoverbutton.h"
#include "mainwindow/bottomstatusview.h"
#include "mainwindow/downloadview.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
#include "mainwindow/topview.h"
#include "pages/backupmobiledlg.h"
#include "pages/brushromview.h"
#include "pages/mymobileview.h"
#include "pages/nonemobileview.h"
#include "pages/rommarketview.h"
#include "platform/appmessage.h"
#include "platform/windowregistry.h"
#include "recovery/recoveryjob.h"
#include "support/rompackage.h"
#include "support/standin.h"
#include "support/testservers.h"
#include "uitest.h"

using namespace kf;
using kftest::Grab;

namespace {

// Records the application messages that reach an object, in order.
class MessageSpy : public QObject {
public:
    explicit MessageSpy(QObject* watched) { watched->installEventFilter(this); }
    std::vector<unsigned> messages;

protected:
    // It returns false so every event still reaches the watched object. Only application message
    // events are recorded, by their message number.
    bool eventFilter(QObject*, QEvent* e) override {
        if (AppMessageEvent::Is(e)) {
            messages.push_back(static_cast<AppMessageEvent*>(e)->message);
        }
        return false;
    }
};

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(nullptr, CMainFrame::Options{false});
        // Create must succeed before the window is shown. The middle frame is kept for the tests
        // that switch pages.
        ASSERT_TRUE(frame->Create());
        frame->show();
        middle = frame->MiddleFrm();
    }

    // Only the connected state gets a manufacturer and model. Publishing the probe updates the
    // phone info that the phone button and the pages read.
    void SetPhone(PhoneState state) {
        PhoneInfo info;
        info.nState = state;
        if (state == phoneConnected) {
            info.strManufacturer = QStringLiteral("Kestrel");
            info.strModel = QStringLiteral("K1");
        }
        frame->GetPhoneInfo().PublishProbe(info);
    }

    // The message is posted to both global receivers. The posted queue is then flushed, so both
    // have handled it before the caller checks anything.
    void Deliver(unsigned message) {
        PostAppMessage(g_pMiddleFrm.load(), message);
        PostAppMessage(g_pBottomStatusView.load(), message);
        QCoreApplication::sendPostedEvents();
    }

    std::unique_ptr<CMainFrame> frame;
    CMiddleFrm* middle = nullptr;
};

// Answers the question the window asks on close with the given button.
void AnswerCloseQuestion(QMessageBox::StandardButton answer) {
    // The zero-delay timer fires once close() has entered the modal question's own event loop. It
    // waits up to 30 s for that dialog, then clicks the given button. An ASSERT here returns only
    // from this lambda.
    QTimer::singleShot(0, [answer] {
        ASSERT_TRUE(kftest::WaitFor([] { return QApplication::activeModalWidget(); }, 30000));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(answer)->click();
    });
}

TEST_F(MainFrameTest, ClosingDuringACopyAsksThenStopsTheJobAndLeavesNoAdbBehind) {
    const QString serial = QStringLiteral("CLOSE0001");
    kftest::StandIn standIn;
    kftest::PhoneOptions options;
    // The rate is capped at 300000 bytes/s, so the 8000000-byte package takes about 27 s to copy.
    // That leaves time to close the window mid-copy.
    options.config[QStringLiteral("push_bytes_per_s")] = QStringLiteral("300000");
    standIn.AddPhone(serial, options);
    QTemporaryDir tmp;
    const QString rom = tmp.filePath(QStringLiteral("slow.zip"));
    ASSERT_TRUE(kftest::WriteRomPackage(rom, kftest::RomPackage{.exactSize = 8000000}));
    PhoneInfo info;
    info.nState = phoneConnected;
    info.strSerial = serial;
    frame->GetPhoneInfo().PublishProbe(info);
    g_windowRegistry.Send(slotFlashWizard, WM_FLASH_PACKAGE, 0, PayloadParam(&rom));
    CBrushRomView* wizard = middle->BrushRomView();
    auto* next = wizard->findChild<CHoverButton*>(QString::number(CBrushRomView::idNext));
    // The first Next starts the package check. The second, made once the check is over, starts the
    // job after ConfirmJob.
    next->click();
    ASSERT_TRUE(kftest::WaitFor([&] { return !wizard->IsCheckingPackage(); }));
    next->click();
    kftest::ConfirmJob(wizard);
    const QString onPhone = QStringLiteral("/sdcard/KestrelFlasher/slow.zip");
    ASSERT_TRUE(kftest::WaitFor([&] { return standIn.Exists(serial, onPhone); }, 30000));

    // No: the window stays and the copy goes on.
    AnswerCloseQuestion(QMessageBox::No);
    // Answering No makes close() return false and leaves the job running.
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(wizard->IsJobRunning());

    // Yes: the window says that the job is stopping and keeps drawing while it cleans up;
    // then it closes by itself. The job takes the part of the package back, and no adb
    // outlives the window.
    standIn.SetConfig(serial, QStringLiteral("delay_ms"), QStringLiteral("400"));
    AnswerCloseQuestion(QMessageBox::Yes);
    // close() still returns false after Yes: the window stays until the job has stopped, then
    // hides by itself.
    EXPECT_FALSE(frame->close());
    ASSERT_NE(frame->StoppingNotice(), nullptr);
    EXPECT_TRUE(frame->StoppingNotice()->isVisible());
    EXPECT_TRUE(frame->isVisible());
    kftest::SaveScreenshot(frame->StoppingNotice(), QStringLiteral("closing-stops-the-job"));
    // A second close meanwhile asks nothing more.
    EXPECT_FALSE(frame->close());
    // Cleanup may take up to 60 s. Once the window has hidden, the notice is gone, no job or adb
    // process runs, and both files on the phone are removed.
    ASSERT_TRUE(kftest::WaitFor([&] { return !frame->isVisible(); }, 60000));
    EXPECT_EQ(frame->StoppingNotice(), nullptr);
    EXPECT_FALSE(CRecoveryJob::AnyRunning());
    EXPECT_TRUE(standIn.RunningPids().isEmpty());
    EXPECT_FALSE(standIn.Exists(serial, onPhone));
    EXPECT_FALSE(standIn.Exists(serial, QStringLiteral("/cache/recovery/extendedcommand")));
}

TEST_F(MainFrameTest, WindowIsFixedCaptionlessAndCentred) {
    // The size is fixed by equal minimum and maximum sizes. The window must sit centred within one
    // pixel of the primary screen's available area.
    EXPECT_EQ(frame->size(), QSize(980, 656));
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    EXPECT_TRUE(frame->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("KestrelFlasher"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(frame->geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(frame->geometry().center().y() - screen.center().y()), 1);
    EXPECT_EQ(CMainFrame::Instance(), frame.get());
}

TEST_F(MainFrameTest, PanesSitInTheirRowsWithOnePixelBars) {
    // The rows stack as 104 + 1 + 520 + 1 + 30 = 656, the window height. The one-pixel bars fill y
    // 104 and y 625.
    EXPECT_EQ(frame->TopView()->geometry(), QRect(0, 0, 980, 104));
    EXPECT_EQ(middle->geometry(), QRect(0, 105, 980, 520));
    EXPECT_EQ(frame->BottomStatusView()->geometry(), QRect(0, 626, 980, 30));
    const auto bars = frame->Splitter()->BarRects();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0], QRect(0, 104, 980, 1));
    EXPECT_EQ(bars[1], QRect(0, 625, 980, 1));
    // The bars show the bar picture.
    const QImage shot = Grab(frame.get());
    // The top-left pixel of the bar picture gives the colour expected at x 500 on both bars.
    const QColor bar = LoadBitmapImage(168).pixelColor(0, 0);
    EXPECT_EQ(shot.pixelColor(500, 104), bar);
    EXPECT_EQ(shot.pixelColor(500, 625), bar);
    EXPECT_EQ(g_pMiddleFrm.load(), middle);
    EXPECT_EQ(g_pBottomStatusView.load(), frame->BottomStatusView());
}

TEST_F(MainFrameTest, NavigationButtonsSitWhereTheBarPlacesThem) {
    struct Case {
        CHoverButton* button;
        int id;
        QRect place;
    };
    CTopView* top = frame->TopView();
    const Case cases[] = {
        {top->MarketButton(), 1006, {224, 20, 81, 84}},
        {top->PhoneButton(), 1005, {357, 20, 81, 84}},
        {top->FlashButton(), 1004, {490, 20, 81, 84}},
        {top->MinimizeButton(), 1002, {904, 0, 32, 21}},
        {top->CloseButton(), 1003, {938, 0, 34, 21}},
    };
    for (const Case& c : cases) {
        // Each button's object name is its id in decimal, which the keyboard test and findChild
        // rely on. No button carries a caption.
        EXPECT_EQ(c.button->objectName(), QString::number(c.id));
        EXPECT_EQ(c.button->geometry(), c.place) << c.id;
        EXPECT_TRUE(c.button->Caption().isEmpty());
    }
}

TEST_F(MainFrameTest, PageButtonsChooseThePage) {
    CTopView* top = frame->TopView();
    EXPECT_EQ(middle->CurrentPage(), pageMarket);
    top->FlashButton()->click();
    EXPECT_EQ(middle->CurrentPage(), pageFlash);
    EXPECT_TRUE(middle->BrushRomView()->isVisible());
    EXPECT_FALSE(middle->RomMarketView()->isVisible());
    top->MarketButton()->click();
    EXPECT_EQ(middle->CurrentPage(), pageMarket);
    // Pressing the market button while the market is shown keeps that page.
    top->MarketButton()->click();
    EXPECT_EQ(middle->CurrentPage(), pageMarket);

    // The phone button goes by the phone's state.
    top->PhoneButton()->click();
    // With no phone, the phone button leads to the no-phone page. After a connected probe, it
    // leads to the phone page, sized like every page.
    EXPECT_EQ(middle->CurrentPage(), pageNoPhone);
    SetPhone(phoneConnected);
    top->PhoneButton()->click();
    EXPECT_EQ(middle->CurrentPage(), pagePhone);
    EXPECT_TRUE(middle->MyMobileView()->isVisible());
    EXPECT_EQ(middle->MyMobileView()->geometry(), QRect(0, 0, 980, 520));

    // Exactly one page is visible at any time.
    int visible = 0;
    // These are the same five page ids checked in PagesHaveTheirSizeAndPictures.
    for (int id : {104, 105, 106, 110, 111}) {
        visible += middle->Page(id)->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(visible, 1);
    // 107 is not one of the five ids, and showing it leaves the phone page current and visible.
    middle->ShowPage(107);
    EXPECT_EQ(middle->CurrentPage(), pagePhone);
    EXPECT_TRUE(middle->MyMobileView()->isVisible());
}

TEST_F(MainFrameTest, PhoneMessagesMoveOnlyBetweenTheTwoPhonePages) {
    struct Case {
        int before;
        unsigned message;
        int after;
        bool wizardTold;
    };
    // Connected moves only the no-phone page to the phone page, and absent only the reverse. The
    // market and flash pages stay put.
    const Case cases[] = {
        // The wizard hears of every phone that arrives (a flashed phone's return brings its
        // verdict), and of a lost phone only while it is shown.
        {pageNoPhone, WM_PHONE_CONNECTED, pagePhone, true},
        {pagePhone, WM_PHONE_ABSENT, pageNoPhone, false},
        {pageMarket, WM_PHONE_CONNECTED, pageMarket, true},
        {pageMarket, WM_PHONE_ABSENT, pageMarket, false},
        {pagePhone, WM_PHONE_CONNECTED, pagePhone, true},
        {pageNoPhone, WM_PHONE_ABSENT, pageNoPhone, false},
        {pageFlash, WM_PHONE_CONNECTED, pageFlash, true},
        {pageFlash, WM_PHONE_ABSENT, pageFlash, true},
    };
    for (const Case& c : cases) {
        middle->ShowPage(c.before);
        // A new spy per case counts only this case's messages. wizardTold means the wizard got
        // this one message exactly once.
        MessageSpy wizard(middle->BrushRomView());
        Deliver(c.message);
        EXPECT_EQ(middle->CurrentPage(), c.after) << c.before << " " << c.message;
        EXPECT_EQ(middle->Page(c.after)->isVisible(), true);
        EXPECT_EQ(wizard.messages == std::vector<unsigned>{c.message}, c.wizardTold)
            << c.before << " " << c.message;
    }
}

TEST_F(MainFrameTest, WizardHearsOfTheLostPhoneBeforeTheFrameReturns) {
    middle->ShowPage(pageFlash);
    MessageSpy wizard(middle->BrushRomView());
    // Sent, not posted: nothing may run between the page frame's handling and the wizard's.
    SendAppMessage(middle, WM_PHONE_ABSENT);
    EXPECT_EQ(wizard.messages, std::vector<unsigned>{WM_PHONE_ABSENT});
}

TEST_F(MainFrameTest, StatusStripShowsConnectionLampAndVersion) {
    CBottomStatusView* status = frame->BottomStatusView();
    EXPECT_EQ(status->ConnectionText(), QStringLiteral("未连接设备"));
    EXPECT_EQ(status->VersionText(), QStringLiteral("主程序版本：1.0.0 "));
    EXPECT_EQ(status->ConnectionLabel()->geometry(), QRect(30, 7, 300, 20));
    EXPECT_EQ(status->Lamp()->geometry(), QRect(13, 7, 10, 15));
    EXPECT_FALSE(status->IsLampOn());

    // (18,17) lies inside the lamp's box, which spans x 13 to 22 and y 7 to 21.
    auto lampCentre = [&] { return Grab(status).pixelColor(18, 17); };
    const QColor grey = lampCentre();
    Deliver(WM_PHONE_CONNECTED);
    EXPECT_TRUE(status->IsLampOn());
    const QColor blue = lampCentre();
    // A lit lamp is bluish, with blue at least 60 above red. An unlit lamp is grey, with red and
    // blue within 30 of each other.
    EXPECT_GT(blue.blue(), blue.red() + 60);
    EXPECT_LT(std::abs(grey.red() - grey.blue()), 30);
    // A second connected message keeps the lamp on. Absent turns it off and brings back the exact
    // grey.
    Deliver(WM_PHONE_CONNECTED);
    EXPECT_TRUE(status->IsLampOn());
    Deliver(WM_PHONE_ABSENT);
    EXPECT_FALSE(status->IsLampOn());
    EXPECT_EQ(lampCentre(), grey);

    // The device search sets the text from its own thread and waits until it is shown.
    std::thread worker([&] {
        // A blocking queued call holds the worker until the GUI thread has run the slot. So join
        // comes only after WaitFor has seen the text; joining first would leave each thread
        // waiting on the other.
        QMetaObject::invokeMethod(g_pBottomStatusView.load(), "setConnectionText",
                                  Qt::BlockingQueuedConnection,
                                  Q_ARG(QString, QStringLiteral("已连接： Kestrel K1")));
    });
    EXPECT_TRUE(kftest::WaitFor([&] { return status->ConnectionText().endsWith("K1"); }));
    worker.join();
    EXPECT_EQ(status->ConnectionText(), QStringLiteral("已连接： Kestrel K1"));
}

TEST_F(MainFrameTest, DraggingTheBannerOrABarMovesTheWindow) {
    struct Case {
        QWidget* target;
        QPoint at;
        bool moves;
    };
    CTopView* top = frame->TopView();
    // Each drag moves by (30,20). The window follows by that same offset only from the banner
    // background or either bar.
    const Case cases[] = {
        {top, {120, 10}, true},                        // banner background
        {frame->Splitter(), {300, 104}, true},         // the bar under the banner
        {frame->Splitter(), {300, 625}, true},         // the bar over the status strip
        {top->MarketButton(), {10, 10}, false},        // a page button keeps its press
        {middle->RomMarketView(), {400, 300}, false},  // the page
        {frame->BottomStatusView(), {500, 15}, false},
    };
    for (const Case& c : cases) {
        const QPoint before = frame->pos();
        kftest::Drag(c.target, c.at, c.at + QPoint(30, 20));
        EXPECT_EQ(frame->pos() - before, c.moves ? QPoint(30, 20) : QPoint(0, 0))
            << c.target->metaObject()->className() << " " << c.at.x() << "," << c.at.y();
    }
}

TEST_F(MainFrameTest, CloseButtonEndsTheRunAndClosesTheWindow) {
    EXPECT_TRUE(frame->IsRunning());
    // The close button clears the running flag and hides the window.
    frame->TopView()->CloseButton()->click();
    EXPECT_FALSE(frame->IsRunning());
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(MainFrameTest, ScreenshotNoticeIsRelayedToThePhoneDetails) {
    QObject details;
    MessageSpy spy(&details);
    // The notice is passed on to whatever object fills the phone-details slot. The slot is cleared
    // again before the check.
    g_windowRegistry.Set(slotPhoneDetails, &details);
    SendAppMessage(frame.get(), WM_SCREENSHOT_READY);
    g_windowRegistry.Clear(slotPhoneDetails, &details);
    EXPECT_EQ(spy.messages, std::vector<unsigned>{WM_SCREENSHOT_READY});
    // With no details window the notice goes nowhere.
    EXPECT_EQ(SendAppMessage(frame.get(), WM_SCREENSHOT_READY), 0);
}

TEST_F(MainFrameTest, PagesHaveTheirSizeAndPictures) {
    for (int id : {104, 105, 106, 110, 111}) {
        EXPECT_EQ(middle->Page(id)->geometry(), QRect(0, 0, 980, 520)) << id;
        EXPECT_EQ(middle->Page(id)->PageId(), id);
        // A page forces its place and size back.
        middle->ShowPage(id);
        // After a page is moved and shrunk while shown, it must report its full place again.
        middle->Page(id)->setGeometry(10, 10, 300, 200);
        EXPECT_EQ(middle->Page(id)->geometry(), QRect(0, 0, 980, 520)) << id;
    }
    // The fixed places of the no-phone picture and the two download lists.
    EXPECT_EQ(middle->NoneMobileView()->Picture()->geometry(), QRect(180, 78, 719, 273));
    EXPECT_EQ(middle->DownloadView()->LeftList()->geometry(), QRect(3, 0, 255, 520));
    EXPECT_EQ(middle->DownloadView()->RightList()->geometry(), QRect(258, 0, 719, 520));
}

TEST_F(MainFrameTest, ScreenshotsOfEachPageState) {
    CBottomStatusView* status = frame->BottomStatusView();
    kftest::SaveScreenshot(frame.get(), QStringLiteral("main-market"));

    middle->ShowPage(pageNoPhone);
    // Each saved file must load as an image, which shows the screenshot was written.
    const QString noPhone = kftest::SaveScreenshot(frame.get(), QStringLiteral("main-no-phone"));
    EXPECT_FALSE(QImage(noPhone).isNull());

    SetPhone(phoneConnected);
    status->setConnectionText(QStringLiteral("已连接： Kestrel K1"));
    Deliver(WM_PHONE_CONNECTED);
    EXPECT_EQ(middle->CurrentPage(), pagePhone);
    const QString connected =
        kftest::SaveScreenshot(frame.get(), QStringLiteral("main-phone-connected"));
    EXPECT_FALSE(QImage(connected).isNull());
}

}  // namespace

namespace {

// Keyboard users: Tab goes left to right through the navigation, then through the phone
// page's ranking, its buttons and the details' commands, and round again; the focused button wears
// a ring and Enter presses it. The navigation marks the page shown.
TEST_F(MainFrameTest, KeyboardReachesEveryControlAndTheNavigationMarksThePage) {
    CTopView* top = frame->TopView();
    middle->ShowPage(pageMarket);
    // The navigation button of the shown page is checked. After the phone page opens, only the
    // phone button stays checked.
    EXPECT_TRUE(top->MarketButton()->GetCheck());
    EXPECT_FALSE(top->PhoneButton()->GetCheck());
    SetPhone(phoneConnected);
    QTest::mouseClick(top->PhoneButton(), Qt::LeftButton);
    ASSERT_EQ(middle->CurrentPage(), pagePhone);
    EXPECT_TRUE(top->PhoneButton()->GetCheck());
    EXPECT_FALSE(top->MarketButton()->GetCheck());
    EXPECT_FALSE(top->FlashButton()->GetCheck());

    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    // Focus first goes to the flash button, so the grab of the market button shows its unfocused
    // look. Focusing the market button must then change its image.
    top->FlashButton()->setFocus(Qt::TabFocusReason);
    const QImage plain = Grab(top->MarketButton());
    top->MarketButton()->setFocus(Qt::TabFocusReason);
    EXPECT_NE(Grab(top->MarketButton()), plain) << "a visible focus ring";
    kftest::SaveScreenshot(frame.get(), QStringLiteral("keyboard-focus"));
    QStringList reached;
    // Fifteen Tab presses record each focused widget's object name, or its parent's name when the
    // widget has none.
    for (int i = 0; i < 15; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // A browser's focus is its engine's surface inside it.
        reached << (focus->objectName().isEmpty() ? focus->parentWidget()->objectName()
                                                  : focus->objectName());
        QTest::keyClick(focus, Qt::Key_Tab);
        // A browser hands the focus on after its page has had the key.
        kftest::WaitFor([&] { return QApplication::focusWidget() != focus; }, 3000);
    }
    // Fourteen stops end back at 1006, showing the focus wraps around.
    const QStringList expected{"1006", "1005", "1004", "1002", "1003", "1028", "1025",
                               "1026", "1027", "1071", "1069", "1070", "1029", "1006"};
    EXPECT_EQ(reached.mid(0, expected.size()), expected) << reached.join(' ').toStdString();

    // Enter on "备份" shows the backup panel.
    auto* view = middle->MyMobileView();
    // The backup button is focused directly, then Return is pressed, and the backup panel must
    // appear.
    view->Button(CMyMobileView::idBackup)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->Button(CMyMobileView::idBackup), Qt::Key_Return);
    ASSERT_TRUE(kftest::WaitFor([&] { return view->BackupDlg()->isVisible(); }));
    frame->close();
}

}  // namespace
