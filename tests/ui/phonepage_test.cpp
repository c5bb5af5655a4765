#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidgetItem>
#include <optional>

#include "capture/screencapturethread.h"
#include "controls/bmpprogctrl.h"
#include "controls/hoverbutton.h"
#include "controls/previewrect.h"
#include "controls/restorelistctrl.h"
#include "devicelink/util.h"
#include "mainwindow/bottomstatusview.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
#include "market/htmlctrl.h"
#include "market/marketurls.h"
#include "pages/backupmobiledlg.h"
#include "pages/largescreenview.h"
#include "pages/mymobileinfodlg.h"
#include "pages/mymobileview.h"
#include "pages/restoremobiledlg.h"
#include "platform/appmessage.h"
#include "recovery/script/restorethread.h"
#include "support/standin.h"
#include "tools/adb-standin/testpicture.h"
#include "uitest.h"

using namespace kf;

namespace {

const QString kSerial = QStringLiteral("KF0001");
// Ends in a slash so that a backup name can be appended directly. The restore list test also puts
// a plain file here, to show that only folders are listed as backups.
const QString kBackupFolder = QStringLiteral("/sdcard/clockworkmod/backup/");

// A left click on a control (in its middle unless told), as the user makes it.
void Click(QWidget* widget, std::optional<QPoint> point = {}) {
    // Without a point, the click lands at the centre of the widget's own rect in local
    // coordinates; a 110x50 button is clicked at (55, 25). The global position comes from the same
    // point, so handlers reading either position agree.
    const QPointF at = point ? QPointF(*point) : QRectF(widget->rect()).center();
    // Both events name LeftButton as the button that changed. The press reports it as held and the
    // release reports no button held, which is what Qt reports once the button is up.
    for (auto [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                 std::pair{QEvent::MouseButtonRelease, Qt::NoButton}}) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        // sendEvent delivers at once. If the click opens a modal window with its own loop, this
        // call does not return until that window closes, which is why the tests arm
        // AnswerNextModal before clicking.
        QApplication::sendEvent(widget, &event);
    }
    // A job's confirmation is confirmed, as its user would.
    if (QWidget* owner = widget->parentWidget()) {
        // ConfirmJob gets the clicked control's parent. A click on a widget that has no parent
        // skips this step.
        kftest::ConfirmJob(owner);
    }
}

// Answers the next modal window of type T (a file dialog, a question) once it is open.
template <class T>
void AnswerNextModal(std::function<void(T*)> answer) {
    // The timer has no parent, so nothing else frees it. It stops and deletes itself only once a
    // window of type T is the active modal widget, and until then it polls every 20 ms.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // answer is copied into the lambda, so it outlives this call. The locals it captures by
    // reference stay alive because the test's Click is still blocked inside the modal window's
    // loop.
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        // qobject_cast yields null both when no modal window is up and when the modal window is of
        // another type. A QMessageBox therefore never satisfies a QFileDialog wait, and nested
        // answers (a file dialog whose answer arms a box) each catch their own window.
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // The timer stops before answer runs, because answer may itself wait or open another
            // modal loop. A timer still firing then would call answer again on the same window.
            timer->stop();
            timer->deleteLater();
            answer(window);
        }
    });
    timer->start();
}

// Types the path into the file dialog's name field and confirms it. The dialog reads its folder
// in the background and may put its own name back meanwhile: type again until it stays.
void ChooseFile(QFileDialog* dialog, const QString& path) {
    // The name field of Qt's widget-based file dialog is looked up by its object name. If it is
    // not found, the assertion fails the test and returns from this helper only.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // settled restarts its 300 ms every time the text has to be put back. The wait therefore ends
    // only after the field has held path for a full 300 ms.
    QDeadlineTimer settled(300);
    ASSERT_TRUE(kftest::WaitFor([&] {
        if (edit->text() != path) {
            edit->setText(path);
            settled.setRemainingTime(300);
        }
        return settled.hasExpired();
    }));
    // accept is virtual, so the file dialog's own accept still runs on the typed name. That step
    // is what can lead on to the overwrite question or the save itself.
    static_cast<QDialog*>(dialog)->accept();
}

// Goes through Click, so the box's button gets a real press and release rather than a direct call.
void ClickBox(QMessageBox* box, QMessageBox::StandardButton which) {
    Click(box->button(which));
}

// A backup folder as recovery leaves it: the images (sparse: only their size matters) and the
// trees the stand-in restores from.
void MakeBackup(kftest::StandIn& standIn, const QString& name, qint64 imageBytes) {
    // For example, "2011-06-01_14-03-09" gives "/sdcard/clockworkmod/backup/2011-06-01_14-03-09".
    const QString folder = kBackupFolder + name;
    // Each backup's data/app.db holds "saved <name>". A restore test reads /data/app.db afterwards
    // to tell which backup came back.
    standIn.WriteFile(kSerial, folder + QStringLiteral("/data/app.db"), "saved " + name.toUtf8());
    standIn.WriteFile(kSerial, folder + QStringLiteral("/system/build.prop"), "saved system");
    // These 200 bytes are counted in the subtraction for system.img below.
    standIn.WriteFile(kSerial, folder + QStringLiteral("/nandroid.md5"), QByteArray(200, 'f'));
    standIn.WriteFile(kSerial, folder + QStringLiteral("/boot.img"), {});
    standIn.WriteFile(kSerial, folder + QStringLiteral("/system.img"), {});
    // boot.img is set to 4194304 bytes (4 MiB), and system.img takes the rest, so boot, system and
    // the 200-byte md5 file add up to imageBytes. For 300 MiB (314572800) system.img gets
    // 310378296 bytes, and the list shows "300.00 MB"; the small tree files add only a few dozen
    // bytes.
    QFile(standIn.HostPath(kSerial, folder + QStringLiteral("/boot.img"))).resize(4194304);
    QFile(standIn.HostPath(kSerial, folder + QStringLiteral("/system.img")))
        .resize(imageBytes - 4194304 - 200);
}

// Comparisons go through RGB32, so images read, captured or grabbed in different formats compare
// by their pixels.
QImage Rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

// Serves a few static files over HTTP on 127.0.0.1, from the test's own event loop.
class SiteServer : public QTcpServer {
public:
    // Keys are request paths with their leading slash, such as "/ranking.html". Any other path is
    // answered with 404 and the body "missing".
    QMap<QString, QByteArray> files;
    SiteServer() {
        // No port is given, so the system picks a free one; Url reads it back. The test checks
        // isListening before it uses the server.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // peek leaves the bytes in the socket. A request that arrives in pieces is
                    // looked at again on the next readyRead, until the blank line that ends its
                    // headers has come.
                    const QByteArray head = socket->peek(8192);
                    if (!head.contains("\r\n\r\n")) {
                        return;
                    }
                    // The path is the second space-separated field of the request line, with any
                    // query cut off: "GET /catalogue.json?x=1 HTTP/1.1" gives "/catalogue.json".
                    const QString path =
                        QString::fromLatin1(head.split(' ').value(1)).section('?', 0, 0);
                    const bool found = files.contains(path);
                    const QByteArray body = found ? files.value(path) : QByteArray("missing");
                    // The type follows the extension. Everything other than .html, .css and .js,
                    // the catalogue included, goes out as JSON.
                    const QByteArray type = path.endsWith(".html")  ? "text/html; charset=utf-8"
                                            : path.endsWith(".css") ? "text/css"
                                            : path.endsWith(".js")  ? "text/javascript"
                                                                    : "application/json";
                    // Consumes the request, so the bytes peeked above are not left in the socket.
                    socket->readAll();
                    socket->write(
                        QByteArray(found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                        "Content-Type: " + type + "\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // With "Connection: close", each connection carries one request. The socket
                    // deletes itself once it is disconnected.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // serverPort is zero unless listen succeeded.
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};

// --- the details dialog on its own

TEST(PhoneDetails, StorageBarsAndTextsFollowTheRecord) {
    // The record is built by hand. Data and card sizes are in KB: 1048576 total with 524288 free
    // shows as 512.00 MB used of 1024.00 MB.
    SharedPhoneInfo shared;
    PhoneInfo phone;
    phone.nState = phoneConnected;
    phone.strManufacturer = QStringLiteral("Kestrel\r\n");
    phone.strModel = QStringLiteral("KF One\r\n");
    phone.strRooted = QStringLiteral("是\r\n");
    phone.strDataTotal = QStringLiteral("1048576");
    phone.strDataFree = QStringLiteral("524288");
    // The card has 4194304 KB in total (4.00 GB) and 1048576 free, so 3.00 GB is used. A free
    // value of exactly 1024 MB is still shown in MB, not as 1.00 GB.
    phone.strSdcardTotal = QStringLiteral("4194304");
    phone.strSdcardFree = QStringLiteral("1048576");
    // The dialog only reads the shared record; RefreshInfo makes it show what was published here.
    shared.PublishProbe(phone);
    CMyMobileInfoDlg dlg;
    dlg.SetPhoneInfo(&shared);
    dlg.RefreshInfo();

    // The phone's line ends are not part of what the labels show.
    EXPECT_EQ(dlg.Label(CMyMobileInfoDlg::idTitle)->text(), QStringLiteral("Kestrel KF One"));
    EXPECT_EQ(dlg.Label(CMyMobileInfoDlg::idModel)->text(),
              QStringLiteral("设备型号：       KF One"));
    EXPECT_EQ(dlg.Label(CMyMobileInfoDlg::idRooted)->text(),
              QStringLiteral("是否Root：        是"));
    // Half full gives 136 and three quarters full gives 204 (the card bar below), both consistent
    // with a bar that spans 272 steps.
    EXPECT_EQ(dlg.Bar(CMyMobileInfoDlg::idDataBar)->GetPos(), 136);
    EXPECT_EQ(dlg.Label(CMyMobileInfoDlg::idDataText)->text(),
              QStringLiteral("已用：512.00 MB  剩余：512.00 MB  总容量：1024.00 MB"));
    EXPECT_EQ(dlg.Bar(CMyMobileInfoDlg::idSdcardBar)->GetPos(), 204);
    EXPECT_EQ(dlg.Label(CMyMobileInfoDlg::idSdcardText)->text(),
              QStringLiteral("已用：3.00 GB  剩余：1024.00 MB  总容量：4.00 GB"));

    // No phone: captions with empty values; the bars keep their places.
    ClearPhoneInfo(phone);
    shared.PublishProbe(phone);
    // The message is posted and then delivered at once by sendPostedEvents, so the checks below
    // see it handled without running an event loop.
    PostAppMessage(&dlg, WM_PHONE_ABSENT);
    QCoreApplication::sendPostedEvents(&dlg);
    EXPECT_EQ(dlg.Label(CMyMobileInfoDlg::idModel)->text(), QStringLiteral("设备型号：       "));
    EXPECT_EQ(dlg.Bar(CMyMobileInfoDlg::idDataBar)->GetPos(), 136);
    EXPECT_EQ(dlg.Bar(CMyMobileInfoDlg::idSdcardBar)->GetPos(), 204);
    EXPECT_EQ(dlg.Label(CMyMobileInfoDlg::idDataText)->text(),
              QStringLiteral("已用：  剩余：  总容量："));

    // "预览" opens the larger view, which waits for a first screenshot; it blocks nothing.
    Click(dlg.Button(CMyMobileInfoDlg::idEnlarge));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_NE(dlg.LargeScreenWindow(), nullptr);
    EXPECT_TRUE(dlg.LargeScreenWindow()->isVisible());
    EXPECT_TRUE(dlg.LargeScreenWindow()->findChild<QLabel*>()->text().contains(
        QStringLiteral("还没有手机屏幕的截屏")));
    // Closed here so the larger window is not left open when the dialog goes out of scope.
    dlg.LargeScreenWindow()->close();
}

// The large screen scales frames only while it is shown, Escape closes it, and capture runs
// only while it or the details are shown.
TEST(PhoneDetails, LargeScreenScalesOnlyWhileShownAndEscapeClosesIt) {
    SharedPhoneInfo shared;
    // Each call replaces the record's screenshot with a solid 480x800 picture of one colour, so
    // the pixel at (5, 5) tells which frame was scaled last.
    auto frame = [&](QColor colour) {
        QImage picture(480, 800, QImage::Format_RGB32);
        picture.fill(colour);
        CAndroidRaw shot;
        shot.SetImage(picture);
        shared.SetScreenshot(shot);
    };
    frame(Qt::red);
    QWidget page;
    // The dialog is a child of page, so showing or hiding page shows or hides it too; the capture
    // checks at the end rely on this.
    auto* dlg = new CMyMobileInfoDlg(&page);
    dlg->SetPhoneInfo(&shared);
    page.show();
    Click(dlg->Button(CMyMobileInfoDlg::idEnlarge));
    CLargeScreenView* large = dlg->LargeScreenWindow();
    ASSERT_NE(large, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(large));
    // One scaling on the first show, of the red frame that was already in the record.
    EXPECT_EQ(large->ScaledFrames(), 1);
    EXPECT_EQ(large->PictureLabel()->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));

    // Escape closes it; frames that come meanwhile are not scaled for nobody.
    QTest::keyClick(large, Qt::Key_Escape);
    ASSERT_FALSE(large->isVisible());
    for (QColor c : {Qt::green, Qt::blue}) {
        frame(c);
        PostAppMessage(dlg, WM_SCREENSHOT_READY);
        QCoreApplication::sendPostedEvents(dlg);
    }
    // The view was hidden while both frames came, so neither green nor blue was scaled, and the
    // label's pixmap was cleared.
    EXPECT_EQ(large->ScaledFrames(), 1);
    EXPECT_TRUE(large->PictureLabel()->pixmap().isNull());

    // Shown again: the newest frame at once.
    Click(dlg->Button(CMyMobileInfoDlg::idEnlarge));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(large));
    // The second show scales once more, and it scales the last frame, blue; the green frame is
    // never scaled.
    EXPECT_EQ(large->ScaledFrames(), 2);
    EXPECT_EQ(large->PictureLabel()->pixmap().toImage().pixelColor(5, 5), QColor(Qt::blue));
    kftest::SaveScreenshot(large, QStringLiteral("phone-large-screen"));

    // Capture follows whichever view is shown: the preview alone keeps it, closing it too
    // stops it.
    EXPECT_TRUE(ScreenCaptureThread::LiveScreenShown());
    page.hide();
    EXPECT_TRUE(ScreenCaptureThread::LiveScreenShown());
    QTest::keyClick(large, Qt::Key_Escape);
    // After Escape the large screen is closed and page is hidden, so neither view is shown.
    EXPECT_FALSE(ScreenCaptureThread::LiveScreenShown());
    page.show();
    EXPECT_TRUE(ScreenCaptureThread::LiveScreenShown());
}

TEST(PhoneDetails, TheRootRowSaysWhenThePromptIsUpAndOffersAnotherTry) {
    SharedPhoneInfo shared;
    PhoneInfo phone;
    phone.nState = phoneConnected;
    // A shape for SDK 33 with "否" for root: the case where the dialog offers to ask again.
    phone.shape = ShapeForSdk(33);
    phone.strManufacturer = QStringLiteral("Heron");
    phone.strModel = QStringLiteral("Swift 7 Pro");
    phone.strRooted = QStringLiteral("否");
    shared.PublishProbe(phone);
    CMyMobileInfoDlg dlg;
    dlg.SetPhoneInfo(&shared);
    dlg.resize(CMyMobileInfoDlg::kWidth, CMyMobileInfoDlg::kHeight);
    // The button is found by its object name, which is its id written as a number.
    auto* askAgain = dlg.findChild<QPushButton*>(QString::number(CMyMobileInfoDlg::idAskRoot));
    ASSERT_NE(askAgain, nullptr);

    // While the flag is set, the row shows the prompt text in place of strRooted ("否").
    shared.SetRootPromptShown(true);
    dlg.RefreshInfo();
    EXPECT_EQ(dlg.Label(CMyMobileInfoDlg::idRooted)->text(),
              QStringLiteral("是否Root：        请在手机上允许Root授权"));
    EXPECT_TRUE(askAgain->isHidden()) << "nothing to ask while the phone asks";
    kftest::SaveScreenshot(&dlg, QStringLiteral("phone-details-root-prompt"));

    // Refused or timed out: "not granted", and the user may ask again.
    shared.SetRootPromptShown(false);
    dlg.RefreshInfo();
    EXPECT_EQ(dlg.Label(CMyMobileInfoDlg::idRooted)->text(),
              QStringLiteral("是否Root：        否"));
    EXPECT_FALSE(askAgain->isHidden());
    kftest::SaveScreenshot(&dlg, QStringLiteral("phone-details-root-refused"));
    Click(askAgain);  // without a main frame it only hides itself until the next answer
    EXPECT_TRUE(askAgain->isHidden());

    // A rooted phone, or a 2011 phone (rooted through remount), offers nothing.
    phone.shape.su = SuFlavour::dashC;
    phone.strRooted = QStringLiteral("是");
    shared.PublishProbe(phone);
    dlg.RefreshInfo();
    EXPECT_TRUE(askAgain->isHidden());
}

TEST(PhoneDetails, SuggestedScreenshotNameIsTheTimeWithPlainMilliseconds) {
    // The name is the date and time to the second, followed by the milliseconds unpadded.
    // 09:05:03.007 ends in "0905037", 45 ms gives "...140709" then "45", and 0 ms adds a single
    // "0", so names differ in length.
    const struct {
        QDateTime when;
        const char* name;
    } cases[] = {
        {QDateTime(QDate(2012, 1, 2), QTime(9, 5, 3, 7)), "201201020905037"},
        {QDateTime(QDate(2012, 3, 5), QTime(14, 7, 9, 45)), "2012030514070945"},
        {QDateTime(QDate(2012, 3, 5), QTime(14, 7, 9, 0)), "201203051407090"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CMyMobileInfoDlg::SuggestedScreenshotName(c.when), QString::fromLatin1(c.name));
    }
}

// --- the phone page inside the window

TEST(PhonePage, DetailsComeToTheFrontWheneverThePageIsShown) {
    CMainFrame frame(nullptr, CMainFrame::Options{false});
    ASSERT_TRUE(frame.Create());
    frame.show();
    CMiddleFrm* middle = frame.MiddleFrm();
    CMyMobileView* view = middle->MyMobileView();
    middle->ShowPage(pagePhone);
    EXPECT_TRUE(view->InfoDlg()->isVisible());
    // The details panel sits below the 50-pixel row of page buttons, starting at y 52, and is 725
    // pixels wide.
    EXPECT_EQ(view->InfoDlg()->geometry(), QRect(2, 52, 725, 468));
    EXPECT_EQ(view->Button(CMyMobileView::idDetails)->geometry(), QRect(2, 0, 110, 50));
    EXPECT_EQ(view->Button(CMyMobileView::idRestore)->geometry(), QRect(352, 0, 110, 50));

    Click(view->Button(CMyMobileView::idBackup));
    EXPECT_TRUE(view->BackupDlg()->isVisible());
    EXPECT_FALSE(view->InfoDlg()->isVisible());
    EXPECT_FALSE(view->RestoreDlg()->isVisible());
    // Leaving for the market and coming back brings the details panel to the front, in place of
    // the backup panel.
    middle->ShowPage(pageMarket);
    middle->ShowPage(pagePhone);
    EXPECT_TRUE(view->InfoDlg()->isVisible());
    EXPECT_FALSE(view->BackupDlg()->isVisible());

    // Even when the page is already the one shown.
    Click(view->Button(CMyMobileView::idRestore));
    EXPECT_TRUE(view->RestoreDlg()->isVisible());
    EXPECT_EQ(view->RestoreDlg()->geometry(), QRect(2, 52, 725, 468));
    // ShowPage is asked for the page already shown, and it still swaps the restore panel for the
    // details.
    middle->ShowPage(pagePhone);
    EXPECT_TRUE(view->InfoDlg()->isVisible());
    EXPECT_FALSE(view->RestoreDlg()->isVisible());
}

// "重启到Bootloader" says why when it cannot: no phone yet, then a phone that does not reboot.
TEST(PhonePage, RebootToBootloaderSaysWhyItCannot) {
    kftest::StandIn standIn;
    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    CMyMobileView* view = frame.MiddleFrm()->MyMobileView();
    frame.MiddleFrm()->ShowPage(pagePhone);
    // The box is looked up each time, because it is a child of the view only while it exists; the
    // wait below ends when findChild returns null.
    const auto note = [view] {
        return view->findChild<QMessageBox*>(QStringLiteral("rebootNote"));
    };
    Click(view->Button(CMyMobileView::idRebootBootloader));
    ASSERT_NE(note(), nullptr);
    EXPECT_EQ(note()->text(), QStringLiteral("请先连接手机"));
    EXPECT_TRUE(note()->informativeText().contains(QStringLiteral("USB调试")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(note()));
    kftest::SaveScreenshot(note(), QStringLiteral("phone-page-reboot-without-phone"));
    QTest::keyClick(note(), Qt::Key_Return);
    ASSERT_TRUE(kftest::WaitFor([&] { return note() == nullptr; }));

    kftest::PhoneOptions options = kftest::TodayPhone();
    // The phone is configured with reboot_fault. The note's detail is then expected to carry the
    // "error: closed" output.
    options.config.insert(QStringLiteral("reboot_fault"), QStringLiteral("1"));
    standIn.AddPhone(kSerial, options);
    // The device search is started by hand; the test waits up to 30 s for the record to say
    // connected.
    frame.StartDeviceSearch();
    ASSERT_TRUE(kftest::WaitFor(
        [&] { return frame.GetPhoneInfo().Snapshot().nState == phoneConnected; }, 30000));
    Click(view->Button(CMyMobileView::idRebootBootloader));
    ASSERT_TRUE(kftest::WaitFor([&] { return note() != nullptr; }, 30000));
    EXPECT_EQ(note()->text(), QStringLiteral("手机没有重启到Bootloader"));
    EXPECT_TRUE(note()->informativeText().contains(QStringLiteral("error: closed")))
        << note()->informativeText().toStdString();
    EXPECT_TRUE(standIn.Calls().contains(QStringList{
        QStringLiteral("-s"), kSerial, QStringLiteral("reboot"), QStringLiteral("bootloader")}));
    note()->close();
}

// --- backup and restore dialogs against the stand-in phone

class PhoneDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Jobs claim the phone in the private temporary folder: one of this test's own, so
        // that test programs running side by side never refuse each other's jobs.
        m_savedTmpDir = qgetenv("TMPDIR");
        // encodeName turns the folder path into the bytes an environment value takes.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        kftest::PhoneOptions options;
        // Away for a moment after its reboot, as a phone in recovery is; the dialogs wait for
        // its return.
        options.config[QStringLiteral("reboot_offline_ms")] = QStringLiteral("1500");
        // The phone is added after TMPDIR points at m_tmp, so everything below runs with the
        // test's own folder.
        standIn.AddPhone(kSerial, options);
        // Only the state and the serial are set; every other field keeps its default.
        PhoneInfo phone;
        phone.nState = phoneConnected;
        phone.strSerial = kSerial;
        shared.PublishProbe(phone);
    }

    // Any recorded call that has a "reboot" argument counts.
    bool Rebooted() {
        for (const QStringList& call : standIn.Calls()) {
            if (call.contains(QStringLiteral("reboot"))) {
                return true;
            }
        }
        return false;
    }

    // One "name|size" string per row, for example "2011-07-02_08-00-00|3.00 GB".
    static QStringList Rows(CRestoreListCtrl* list) {
        QStringList rows;
        for (int row = 0; row < list->GetItemCount(); ++row) {
            rows << list->GetItemText(row, 0) + QLatin1Char('|') + list->GetItemText(row, 1);
        }
        return rows;
    }

    // Asks for the list again and waits until it is filled.
    void Refresh(CRestoreMobileDlg& dlg) {
        // Counts finished listings rather than rows, so a listing that comes back empty also ends
        // the wait.
        const int before = dlg.ListingsShown();
        dlg.RefreshBackupList();
        ASSERT_TRUE(kftest::WaitFor([&] { return dlg.ListingsShown() > before; }));
    }

    void TearDown() override {
        // qgetenv gives an empty value both when TMPDIR was unset and when it was set to empty;
        // either way TMPDIR ends up unset.
        if (m_savedTmpDir.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_savedTmpDir);
        }
    }

    QTemporaryDir m_tmp;
    QByteArray m_savedTmpDir;
    kftest::StandIn standIn;
    SharedPhoneInfo shared;
};

TEST_F(PhoneDialogTest, RestoreListShowsTheBackupsNewestFirstWithTheirSizes) {
    // The older backup is 300 MiB and sealed; the newer one is 3 GiB (3 * 1073741824), shown as
    // "3.00 GB". notes.txt is a plain file and must not be listed.
    MakeBackup(standIn, QStringLiteral("2011-06-01_14-03-09"), 300 * 1048576LL);
    standIn.SealBackup(kSerial, QStringLiteral("2011-06-01_14-03-09"));
    MakeBackup(standIn, QStringLiteral("2011-07-02_08-00-00"), 3 * 1073741824LL);
    standIn.WriteFile(kSerial, kBackupFolder + QStringLiteral("notes.txt"), "not a backup");
    CRestoreMobileDlg dlg;
    dlg.SetPhoneInfo(&shared);
    dlg.show();
    Refresh(dlg);
    EXPECT_EQ(Rows(dlg.List()), (QStringList{QStringLiteral("2011-07-02_08-00-00|3.00 GB"),
                                             QStringLiteral("2011-06-01_14-03-09|300.00 MB")}));
    EXPECT_EQ(dlg.List()->RowBounds(0).height(), CRestoreListCtrl::kRowHeight);
    EXPECT_FALSE(dlg.List()->header()->isVisible());
    EXPECT_EQ(dlg.List()->geometry(), QRect(44, 130, 640, 241));

    // No row chosen: the start button says to choose one and starts nothing.
    Click(dlg.StartButton());
    // The refusal box is found by its object name.
    auto* ask = dlg.findChild<QMessageBox*>(QStringLiteral("jobRefusal"));
    ASSERT_TRUE(ask && ask->isVisible());
    EXPECT_EQ(ask->text(), QStringLiteral("请先选择一个备份"));
    ask->close();
    EXPECT_EQ(dlg.State(), CJobDlg::dlgIdle);
    EXPECT_FALSE(dlg.IsJobRunning());
    EXPECT_FALSE(Rebooted());
    kftest::SaveScreenshot(&dlg, QStringLiteral("restore-dialog-list"));

    // The older backup is chosen and restored.
    standIn.WriteFile(kSerial, QStringLiteral("/data/app.db"), "newer data");
    // With the newest first, row 1 is the older backup. The click goes to the viewport at the
    // centre of that row.
    Click(dlg.List()->viewport(), dlg.List()->RowBounds(1).center());
    ASSERT_EQ(dlg.List()->selectedItems().size(), 1);
    Click(dlg.StartButton());
    EXPECT_EQ(dlg.State(), CJobDlg::dlgRunning);
    EXPECT_TRUE(dlg.Text()->isVisible());
    EXPECT_EQ(dlg.Text()->text(), QStringLiteral("正在还原"));
    EXPECT_FALSE(dlg.List()->isVisible());
    EXPECT_FALSE(dlg.StartButton()->isVisible());
    EXPECT_EQ(dlg.StepPictureShown(), 145);
    ASSERT_TRUE(kftest::WaitFor([&] { return dlg.State() == CJobDlg::dlgDone; }));
    EXPECT_EQ(dlg.StartButton()->Caption(), QStringLiteral("完  成"));
    EXPECT_TRUE(dlg.StartButton()->isVisible());
    EXPECT_EQ(dlg.StepPictureShown(), 149);
    // When done, both bars stand at 644, the width of the bar area.
    EXPECT_EQ(dlg.ProgressBar()->GetPos(), 644);
    EXPECT_EQ(dlg.StepBar()->GetPos(), 644);
    ASSERT_TRUE(kftest::WaitFor([&] { return !dlg.IsJobRunning(); }));
    EXPECT_TRUE(standIn.ReadFile(kSerial, QStringLiteral("/cache/recovery/last_log"))
                    .contains("Restoring /sdcard/clockworkmod/backup/2011-06-01_14-03-09"));
    EXPECT_EQ(standIn.ReadFile(kSerial, QStringLiteral("/data/app.db")),
              "saved 2011-06-01_14-03-09");

    // "完  成" leads back to the list.
    Click(dlg.StartButton());
    EXPECT_EQ(dlg.State(), CJobDlg::dlgIdle);
    EXPECT_EQ(dlg.StartButton()->Caption(), QStringLiteral("立即还原"));
    EXPECT_TRUE(dlg.StartButton()->isVisible());
    EXPECT_TRUE(dlg.List()->isVisible());
    EXPECT_FALSE(dlg.Text()->isVisible());
    EXPECT_FALSE(dlg.ProgressBar()->isVisible());
    EXPECT_EQ(dlg.StepPictureShown(), 144);
    EXPECT_EQ(dlg.StepBar()->GetPos(), 46);
}

TEST_F(PhoneDialogTest, ComplaintsOfThePhoneOrAdbAreNoBackups) {
    MakeBackup(standIn, QStringLiteral("2011-06-01_14-03-09"), 300 * 1048576LL);
    CRestoreMobileDlg dlg;
    dlg.SetPhoneInfo(&shared);
    Refresh(dlg);
    ASSERT_EQ(dlg.List()->GetItemCount(), 1);

    // In turn, an unreadable clockworkmod folder and then an offline phone each give an empty
    // list, not an error row.
    standIn.SetConfig(kSerial, QStringLiteral("unreadable"),
                      QStringLiteral("/sdcard/clockworkmod"));
    Refresh(dlg);
    EXPECT_EQ(Rows(dlg.List()), QStringList());

    // An empty value clears the unreadable setting.
    standIn.SetConfig(kSerial, QStringLiteral("unreadable"), QString());
    standIn.SetConfig(kSerial, QStringLiteral("state"), QStringLiteral("offline"));
    Refresh(dlg);
    EXPECT_EQ(Rows(dlg.List()), QStringList());

    // The folder's own files cannot be listed: the size is unknown, the backup is still there.
    standIn.SetConfig(kSerial, QStringLiteral("state"), QStringLiteral("device"));
    standIn.SetConfig(kSerial, QStringLiteral("unreadable"),
                      kBackupFolder + QStringLiteral("2011-06-01_14-03-09"));
    Refresh(dlg);
    EXPECT_EQ(Rows(dlg.List()), QStringList{QStringLiteral("2011-06-01_14-03-09|—")});

    // A phone that went away leaves the list empty without asking it.
    PhoneInfo none;
    shared.PublishProbe(none);
    // Calls are cleared first, so any call the dialog made after the message would show below.
    standIn.ClearCalls();
    PostAppMessage(&dlg, WM_PHONE_ABSENT);
    QCoreApplication::sendPostedEvents(&dlg);
    EXPECT_EQ(dlg.List()->GetItemCount(), 0);
    EXPECT_FALSE(dlg.IsListing());
    EXPECT_TRUE(standIn.Calls().isEmpty());
}

TEST_F(PhoneDialogTest, AnswerForAnEarlierPhoneIsDropped) {
    MakeBackup(standIn, QStringLiteral("first-phone-backup"), 300 * 1048576LL);
    // Each answer takes 300 ms, so the first listing is still running when the second phone is
    // published.
    standIn.SetConfig(kSerial, QStringLiteral("delay_ms"), QStringLiteral("300"));
    CRestoreMobileDlg dlg;
    dlg.SetPhoneInfo(&shared);
    dlg.RefreshBackupList();
    ASSERT_TRUE(dlg.IsListing());
    // Another phone arrives while the first one still answers.
    kftest::PhoneOptions other;
    // The second phone gets default options and no backups.
    standIn.AddPhone(QStringLiteral("KF0002"), other);
    PhoneInfo second;
    second.nState = phoneConnected;
    second.strSerial = QStringLiteral("KF0002");
    shared.PublishProbe(second);
    dlg.RefreshBackupList();
    // Exactly one listing is shown, and it is empty: the first phone's answer, which would have
    // held a backup, is dropped.
    ASSERT_TRUE(kftest::WaitFor([&] { return dlg.ListingsShown() == 1 && !dlg.IsListing(); }));
    EXPECT_EQ(dlg.List()->GetItemCount(), 0);
}

TEST_F(PhoneDialogTest, BackupFromTheDialogMakesABackupFolderOnThePhone) {
    CBackupMobileDlg dlg;
    dlg.SetPhoneInfo(&shared);
    dlg.show();
    EXPECT_EQ(dlg.StartButton()->Caption(), QStringLiteral("立即备份"));
    EXPECT_EQ(dlg.StartButton()->geometry(), QRect(600, 400, 107, 40));
    EXPECT_EQ(dlg.Text()->geometry(), QRect(43, 105, 644, 90));
    EXPECT_EQ(dlg.StepBar()->GetPos(), 46);
    EXPECT_FALSE(dlg.ProgressBar()->isVisible());
    kftest::SaveScreenshot(&dlg, QStringLiteral("backup-dialog-idle"));

    // Another job holds the phone: the dialog says why and stays as it was.
    kf::CRestoreThread holder;
    // A restore thread is started directly on the same phone, and every answer is delayed 500 ms,
    // so it still holds the phone when the button is clicked.
    standIn.SetConfig(kSerial, QStringLiteral("delay_ms"), QStringLiteral("500"));
    holder.SetPhoneInfo(shared.Snapshot());
    holder.SetBackupName(QStringLiteral("none"));
    ASSERT_TRUE(holder.Start());
    Click(dlg.StartButton());
    auto* refusal = dlg.findChild<QMessageBox*>();
    ASSERT_NE(refusal, nullptr);
    EXPECT_TRUE(refusal->text().contains(QStringLiteral("已经有刷机、备份或还原正在进行")))
        << refusal->text().toStdString();
    EXPECT_EQ(dlg.State(), CJobDlg::dlgIdle);
    ClickBox(refusal, QMessageBox::Ok);
    // The holder must end before the delay is reset and the calls are cleared, so that its calls
    // are not counted below.
    holder.Wait();
    standIn.SetConfig(kSerial, QStringLiteral("delay_ms"), QStringLiteral("0"));
    standIn.ClearCalls();

    Click(dlg.StartButton());
    EXPECT_EQ(dlg.State(), CJobDlg::dlgRunning);
    EXPECT_EQ(dlg.Text()->text(), QStringLiteral("正在备份"));
    // While running, the text shrinks to 25 pixels high and the progress bar appears under it at y
    // 130.
    EXPECT_EQ(dlg.Text()->geometry(), QRect(43, 105, 644, 25));
    EXPECT_TRUE(dlg.ProgressBar()->isVisible());
    EXPECT_EQ(dlg.ProgressBar()->geometry(), QRect(43, 130, 644, 15));
    EXPECT_EQ(dlg.StepBar()->GetPos(), 340);
    EXPECT_EQ(dlg.StepPictureShown(), 142);
    EXPECT_FALSE(dlg.StartButton()->isVisible());
    // A second press while it runs starts nothing (the button is hidden; its command too).
    Click(dlg.StartButton());
    ASSERT_TRUE(kftest::WaitFor([&] { return dlg.State() == CJobDlg::dlgDone; }));
    EXPECT_EQ(dlg.StartButton()->Caption(), QStringLiteral("完  成"));
    EXPECT_EQ(dlg.StepPictureShown(), 143);
    // Done only with recovery's word, which names the backup.
    EXPECT_TRUE(dlg.Text()->text().startsWith(QStringLiteral("备份完成：20")))
        << dlg.Text()->text().toStdString();
    kftest::SaveScreenshot(&dlg, QStringLiteral("backup-dialog-verdict"));
    ASSERT_TRUE(kftest::WaitFor([&] { return !dlg.IsJobRunning(); }));
    // Exactly one reboot, into recovery; the second press added none.
    int reboots = 0;
    for (const QStringList& call : standIn.Calls()) {
        reboots += call.contains(QStringLiteral("reboot"));
    }
    EXPECT_EQ(reboots, 1);
    // HostPath maps the phone's folder to the host, where exactly one new folder named by date and
    // time must be.
    const QStringList backups =
        QDir(standIn.HostPath(kSerial, kBackupFolder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d$)"))
                    .match(backups[0])
                    .hasMatch());

    // Clicking after done returns the dialog to idle, with the text back at its full 90 pixels.
    Click(dlg.StartButton());
    EXPECT_EQ(dlg.State(), CJobDlg::dlgIdle);
    EXPECT_EQ(dlg.StartButton()->Caption(), QStringLiteral("立即备份"));
    EXPECT_TRUE(dlg.StartButton()->isVisible());
    EXPECT_FALSE(dlg.ProgressBar()->isVisible());
    EXPECT_EQ(dlg.StepPictureShown(), 141);
    EXPECT_EQ(dlg.Text()->geometry(), QRect(43, 105, 644, 90));
}

TEST_F(PhoneDialogTest, RestoreOfADamagedBackupEndsWithRecoverysReason) {
    const QString name = QStringLiteral("2011-06-01_14-03-09");
    // The backup is sealed while intact and then its app.db is changed, so recovery's MD5 check
    // fails.
    MakeBackup(standIn, name, 8 * 1048576LL);
    standIn.SealBackup(kSerial, name);
    standIn.WriteFile(kSerial, kBackupFolder + name + QStringLiteral("/data/app.db"), "changed");
    CRestoreMobileDlg dlg;
    dlg.SetPhoneInfo(&shared);
    dlg.show();
    Refresh(dlg);
    Click(dlg.List()->viewport(), dlg.List()->RowBounds(0).center());
    Click(dlg.StartButton());
    ASSERT_EQ(dlg.State(), CJobDlg::dlgRunning);
    // Waits up to 60 s for the start button to reappear. The state stays running, showing the
    // failure with "返  回".
    ASSERT_TRUE(kftest::WaitFor([&] { return dlg.StartButton()->isVisible(); }, 60000));
    EXPECT_EQ(dlg.State(), CJobDlg::dlgRunning);
    EXPECT_EQ(dlg.StartButton()->Caption(), QStringLiteral("返  回"));
    EXPECT_TRUE(dlg.Text()->text().startsWith(QStringLiteral("还原失败")))
        << dlg.Text()->text().toStdString();
    EXPECT_TRUE(dlg.Text()->text().contains(QStringLiteral("E:MD5 mismatch!")));
    kftest::SaveScreenshot(&dlg, QStringLiteral("restore-dialog-verdict-failed"));
}

TEST_F(PhoneDialogTest, JobReportsMoveTheBars) {
    CBackupMobileDlg dlg;
    dlg.SetPhoneInfo(&shared);
    struct Case {
        unsigned message;
        quintptr wParam;
        qintptr lParam;
        int progress;
        QString caption;
        int state;
    } cases[] = {
        {WM_JOB_PROGRESS, 0, 50, 322, QStringLiteral("立即备份"), CJobDlg::dlgIdle},
        {WM_FLASH_STATUS, 2, 0, 322, QStringLiteral("立即备份"), CJobDlg::dlgIdle},
        {WM_FLASH_STATUS, 1, 0, 322, QStringLiteral("返  回"), CJobDlg::dlgIdle},
        // Handed to recovery: the dialog is done only with recovery's verdict.
        {WM_JOB_PROGRESS, 0, 100, 644, QStringLiteral("返  回"), CJobDlg::dlgIdle},
    };
    for (const Case& c : cases) {
        PostAppMessage(&dlg, c.message, c.wParam, c.lParam);
        QCoreApplication::sendPostedEvents(&dlg);
        EXPECT_EQ(dlg.ProgressBar()->GetPos(), c.progress) << c.message << " " << c.lParam;
        EXPECT_EQ(dlg.StartButton()->Caption(), c.caption) << c.message << " " << c.lParam;
        EXPECT_EQ(dlg.State(), c.state);
    }
}

// --- the whole window against a stand-in phone, as `scripts/run.sh --stand-in` shows it

TEST(PhonePageEndToEnd, DetailsOfABusyboxAndAToolboxPhone) {
    // The same checks run for a phone with busybox and one with toolbox only.
    for (bool busybox : {true, false}) {
        kftest::StandIn standIn;
        kftest::PhoneOptions options;
        options.busybox = busybox;
        // The data partition is 1048576 KB in total, shown as 1024.00 MB.
        options.config[QStringLiteral("df_data")] = QStringLiteral("1048576,524288,524288");
        options.props[QStringLiteral("ro.product.model")] = QStringLiteral("Falcon X1");
        standIn.AddPhone(kSerial, options);
        PhoneInfo phone;
        phone.nState = phoneConnected;
        phone.strSerial = kSerial;
        ProbePhone(phone);
        SharedPhoneInfo shared;
        shared.PublishProbe(phone);
        CMyMobileInfoDlg dlg;
        dlg.SetPhoneInfo(&shared);
        PostAppMessage(&dlg, WM_PHONE_CONNECTED);
        QCoreApplication::sendPostedEvents(&dlg);
        EXPECT_EQ(dlg.Label(CMyMobileInfoDlg::idModel)->text(),
                  QStringLiteral("设备型号：       Falcon X1"))
            << busybox;
        EXPECT_EQ(dlg.Bar(CMyMobileInfoDlg::idDataBar)->GetPos(), 136) << busybox;
        EXPECT_EQ(dlg.Label(CMyMobileInfoDlg::idDataText)->text(),
                  QStringLiteral("已用：512.00 MB  剩余：512.00 MB  总容量：1024.00 MB"))
            << busybox;
        EXPECT_TRUE(dlg.Label(CMyMobileInfoDlg::idSdcardText)
                        ->text()
                        .contains(QStringLiteral("B  总容量：")))
            << dlg.Label(CMyMobileInfoDlg::idSdcardText)->text().toStdString();
        // Whichever tools the phone has, these labels carry no trailing spaces or line ends.
        for (int id : {CMyMobileInfoDlg::idMaker, CMyMobileInfoDlg::idAndroid,
                       CMyMobileInfoDlg::idKernel, CMyMobileInfoDlg::idRooted}) {
            const QString text = dlg.Label(id)->text();
            EXPECT_FALSE(text.endsWith(QLatin1Char(' '))) << id << " " << text.toStdString();
            EXPECT_FALSE(text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')));
        }
    }
}

TEST(PhonePageEndToEnd, LiveScreenshotCopySaveAndTheRestoreList) {
    kftest::StandIn standIn;
    kftest::PhoneOptions options;
    options.props[QStringLiteral("ro.product.manufacturer")] = QStringLiteral("Heron");
    options.props[QStringLiteral("ro.product.model")] = QStringLiteral("Falcon X1");
    standIn.AddPhone(kSerial, options);
    // Three backups; the newest, 1288 MiB, is shown as "1.26 GB" (1288 / 1024 = 1.258).
    MakeBackup(standIn, QStringLiteral("2011-06-01_14-03-09"), 612 * 1048576LL);
    MakeBackup(standIn, QStringLiteral("2011-09-18_21-40-12"), 655 * 1048576LL);
    MakeBackup(standIn, QStringLiteral("2012-01-02_09-05-03"), 1288 * 1048576LL);
    // The market's ranking page with a small catalogue.
    SiteServer market;
    ASSERT_TRUE(market.isListening());
    // The page, style and script come from the source tree and are served under "/" followed by
    // their relative name.
    for (const char* file : {"ranking.html", "css/market.css", "js/market.js"}) {
        QFile source(QStringLiteral(KF_TEST_SOURCE_DIR "/market/") + QLatin1String(file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file;
        market.files[QLatin1Char('/') + QLatin1String(file)] = source.readAll();
    }
    market.files[QStringLiteral("/catalogue.json")] = R"({"packages": [
        {"name": "Falcon X1 精简版", "version": "2.3.7", "size": 152043520, "downloads": 9120},
        {"name": "Falcon X1 原生体验", "version": "4.0.4", "size": 178257920, "downloads": 7311},
        {"name": "Heron 官方固件", "version": "2.3.4", "size": 201326592, "downloads": 5208},
        {"name": "Falcon X1 省电版", "version": "2.3.5", "size": 140509184, "downloads": 2890},
        {"name": "极速流畅版", "version": "1.2", "size": 130023424, "downloads": 1024}]})";
    // The program's market points at the local server. Restore's destructor resets it when the
    // test leaves, even when an ASSERT returns early.
    SetMarketBaseUrlForTesting(market.Url());
    struct Restore {
        ~Restore() { SetMarketBaseUrlForTesting({}); }
    } restoreMarket;

    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    CMiddleFrm* middle = frame.MiddleFrm();
    // The lamp being on is taken as the frame having found the phone.
    ASSERT_TRUE(kftest::WaitFor([&] { return frame.BottomStatusView()->IsLampOn(); }, 30000));
    middle->ShowPage(pagePhone);
    CMyMobileView* view = middle->MyMobileView();
    CMyMobileInfoDlg* details = view->InfoDlg();
    // The preview's size stays empty until a first screenshot is shown.
    ASSERT_TRUE(kftest::WaitFor([&] { return !details->Preview()->ShownSize().isEmpty(); }, 30000));
    EXPECT_EQ(details->Label(CMyMobileInfoDlg::idTitle)->text(), QStringLiteral("Heron Falcon X1"));

    // The stand-in's test picture (16 bits, so the low bits are gone), upright, in the preview.
    const QImage shot = frame.GetPhoneInfo().Screenshot().Image();
    ASSERT_EQ(shot.size(), QSize(320, 480));
    for (QPoint p : {QPoint(0, 0), QPoint(319, 0), QPoint(17, 250), QPoint(319, 479)}) {
        const standin::TestColour c = standin::TestPicturePixel(1, p.x(), p.y());
        // The picture came in at 16 bits per pixel: red and blue keep their top 5 bits (& 0xF8)
        // and green its top 6 (& 0xFC).
        EXPECT_EQ(shot.pixelColor(p), QColor(c.red & 0xF8, c.green & 0xFC, c.blue & 0xF8))
            << p.x() << "," << p.y();
    }
    const QSize shown = details->Preview()->ShownSize();
    EXPECT_EQ(shown, CPreviewRect::FitSize(QSize(320, 480), QSize(225, 331)));
    // The grab, cropped to the shown size at the top left, must equal the screenshot smooth-scaled
    // to that size.
    EXPECT_EQ(Rgb(kftest::Grab(details->Preview()).copy(QRect(QPoint(0, 0), shown))),
              Rgb(shot.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // The ranking browser sits over its place and shows the ranking page of the market.
    CHtmlCtrl* ranking = view->Ranking();
    ASSERT_NE(ranking, nullptr);
    EXPECT_EQ(ranking->geometry(), QRect(725, 52, 252, 514));
    int rows = 0;
    // runJavaScript answers later, through its callback. Each poll asks again, and the wait ends
    // on a poll after an answer of 5, one row per catalogue package.
    ASSERT_TRUE(kftest::WaitFor([&] {
        ranking->page()->runJavaScript(
            QStringLiteral("document.querySelectorAll('#list .name').length"),
            [&rows](const QVariant& n) { rows = n.toInt(); });
        return rows == 5;
    }));
    EXPECT_EQ(ranking->url().toString(), RankingUrl());
    // The browser paints a moment after the page is complete; only the picture waits for it.
    QDeadlineTimer painted(800);
    kftest::WaitFor([&] { return painted.hasExpired(); });
    kftest::SaveScreenshot(&frame, QStringLiteral("phone-page-details"));

    // Copy: the picture goes to the clipboard as it is.
    QApplication::clipboard()->clear();
    Click(details->Button(CMyMobileInfoDlg::idCopy));
    EXPECT_EQ(Rgb(QApplication::clipboard()->image()), Rgb(shot));

    // Save, as BMP and as PNG: the same pixels as the screenshot (taken from the record, which
    // the capture may replace meanwhile with an identical one).
    QTemporaryDir folder;
    // The dialog opens in the pictures folder with PNG first, its columns wide enough.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The pictures folder is created, and an empty earlier file is put in it, so that the dialog
    // opens there with one row to measure the column widths against.
    ASSERT_TRUE(QDir().mkpath(pictures));
    {
        QFile earlier(pictures + QStringLiteral("/20261201093015123 screenshot of the phone.png"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    }
    // The first answer is armed before the click; it rejects the dialog, so nothing is saved.
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(pictures).absolutePath());
        EXPECT_TRUE(dialog->selectedNameFilter().contains(QStringLiteral("*.png")));
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("png"));
        dialog->setViewMode(QFileDialog::Detail);
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        // Waits until the dialog's model has listed the folder, so the columns have something to
        // size to.
        ASSERT_TRUE(
            kftest::WaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; }));
        QCoreApplication::processEvents();
        for (int column = 0; column < 4; ++column) {
            EXPECT_GE(view->header()->sectionSize(column),
                      static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column))
                << "column " << column;
        }
        kftest::SaveScreenshot(dialog, QStringLiteral("phone-save-screenshot-dialog"));
        dialog->reject();
    });
    Click(details->Button(CMyMobileInfoDlg::idSave));
    // Each call arms one file-dialog answer and then clicks Save. The suggested name is checked to
    // contain today's date.
    auto save = [&](const QString& name) {
        AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
            EXPECT_TRUE(dialog->selectedFiles().value(0).contains(
                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd"))));
            ChooseFile(dialog, folder.filePath(name));
        });
        Click(details->Button(CMyMobileInfoDlg::idSave));
    };
    save(QStringLiteral("shot.bmp"));
    const QString bmp = folder.filePath(QStringLiteral("shot.bmp"));
    ASSERT_TRUE(QFile::exists(bmp));
    QFile bmpFile(bmp);
    ASSERT_TRUE(bmpFile.open(QIODevice::ReadOnly));
    // A BMP file begins with "BM".
    EXPECT_TRUE(bmpFile.read(2) == "BM");
    bmpFile.close();
    EXPECT_EQ(Rgb(QImage(bmp)), Rgb(shot));
    save(QStringLiteral("shot.png"));
    const QString png = folder.filePath(QStringLiteral("shot.png"));
    QFile pngFile(png);
    ASSERT_TRUE(pngFile.open(QIODevice::ReadOnly))
        << QDir(folder.path()).entryList().join(' ').toStdString();
    // A PNG file begins with the byte 0x89 followed by "PNG".
    EXPECT_TRUE(pngFile.read(4) == "\x89PNG");
    pngFile.close();
    EXPECT_EQ(Rgb(QImage(png)), Rgb(shot));

    // An existing file is replaced only when the user says so.
    {
        // The BMP is overwritten with "keep me", so a refused replacement can be told from an
        // accepted one.
        QFile keep(bmp);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("keep me");
    }
    QString asked;
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        // The box's answer is armed inside the file dialog's answer, before ChooseFile accepts,
        // because the question opens only on accept.
        AnswerNextModal<QMessageBox>([&](QMessageBox* box) {
            asked = box->text();
            ClickBox(box, QMessageBox::No);
        });
        ChooseFile(dialog, bmp);
    });
    Click(details->Button(CMyMobileInfoDlg::idSave));
    EXPECT_TRUE(asked.contains(QStringLiteral("已经存在"))) << asked.toStdString();
    QFile kept(bmp);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
    kept.close();
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        // Yes this time, so the file is replaced with the screenshot again.
        AnswerNextModal<QMessageBox>([&](QMessageBox* box) { ClickBox(box, QMessageBox::Yes); });
        ChooseFile(dialog, bmp);
    });
    Click(details->Button(CMyMobileInfoDlg::idSave));
    EXPECT_EQ(Rgb(QImage(bmp)), Rgb(shot));

    // A place that cannot be written says so.
    QString warned;
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        AnswerNextModal<QMessageBox>([&](QMessageBox* box) {
            warned = box->text();
            ClickBox(box, QMessageBox::Ok);
        });
        // The target is in a folder that does not exist.
        ChooseFile(dialog, folder.filePath(QStringLiteral("missing/shot.bmp")));
    });
    Click(details->Button(CMyMobileInfoDlg::idSave));
    EXPECT_TRUE(warned.startsWith(QStringLiteral("无法保存截屏"))) << warned.toStdString();
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("missing/shot.bmp"))));

    // The restore panel lists the phone's backups.
    Click(view->Button(CMyMobileView::idRestore));
    CRestoreMobileDlg* restore = view->RestoreDlg();
    ASSERT_TRUE(kftest::WaitFor([&] { return restore->List()->GetItemCount() == 3; }));
    EXPECT_EQ(restore->List()->GetItemText(0, 0), QStringLiteral("2012-01-02_09-05-03"));
    EXPECT_EQ(restore->List()->GetItemText(0, 1), QStringLiteral("1.26 GB"));
    // Selects the second row only for the screenshot.
    restore->List()->setCurrentItem(restore->List()->topLevelItem(1));
    kftest::SaveScreenshot(&frame, QStringLiteral("phone-page-restore-list"));
    frame.close();
}

TEST(PhonePageEndToEnd, APhoneOfTodayShowsItsLiveScreenAndWhatItIs) {
    kftest::StandIn standIn;
    kftest::PhoneOptions options = kftest::TodayPhone();
    options.config[QStringLiteral("screen_width")] = QStringLiteral("540");
    options.config[QStringLiteral("screen_height")] = QStringLiteral("1200");
    // The card is 115084732 KB in total and all of it free: 115084732 / 1048576 = 109.75 GB, with
    // 0 KB used.
    options.config[QStringLiteral("df_sdcard")] = QStringLiteral("115084732,0,115084732");
    standIn.AddPhone(kSerial, options);

    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    CMiddleFrm* middle = frame.MiddleFrm();
    ASSERT_TRUE(kftest::WaitFor([&] { return frame.BottomStatusView()->IsLampOn(); }, 30000));
    EXPECT_EQ(frame.BottomStatusView()->ConnectionText(),
              QStringLiteral("已连接： Heron Swift 7 Pro"));
    middle->ShowPage(pagePhone);
    CMyMobileInfoDlg* details = middle->MyMobileView()->InfoDlg();
    ASSERT_TRUE(kftest::WaitFor([&] { return !details->Preview()->ShownSize().isEmpty(); }, 30000));

    EXPECT_EQ(details->Label(CMyMobileInfoDlg::idAndroid)->text(),
              QStringLiteral("Android版本：  13 · 2024-05-05"));
    EXPECT_EQ(details->Label(CMyMobileInfoDlg::idBuild)->text(),
              QStringLiteral("内部版本：        TQ3A.230901.001"));
    EXPECT_EQ(details->Label(CMyMobileInfoDlg::idRooted)->text(),
              QStringLiteral("是否Root：        是"));
    EXPECT_EQ(details->Label(CMyMobileInfoDlg::idSdcardText)->text(),
              QStringLiteral("已用：0 KB  剩余：109.75 GB  总容量：109.75 GB"));

    // The live screen, through screencap: the test picture, whole and upright.
    const QImage shot = frame.GetPhoneInfo().Screenshot().Image();
    ASSERT_EQ(shot.size(), QSize(540, 1200));
    for (QPoint p : {QPoint(0, 0), QPoint(539, 0), QPoint(17, 250), QPoint(539, 1199)}) {
        const standin::TestColour c = standin::TestPicturePixel(1, p.x(), p.y());
        // Compared at full colour, unlike the 16-bit picture of the earlier test.
        EXPECT_EQ(shot.pixelColor(p), QColor(c.red, c.green, c.blue)) << p.x() << "," << p.y();
    }
    EXPECT_EQ(details->Preview()->ShownSize(),
              CPreviewRect::FitSize(QSize(540, 1200), QSize(225, 331)));
    kftest::SaveScreenshot(&frame, QStringLiteral("phone-page-today"));

    // "预览": the same screen, larger.
    Click(details->Button(CMyMobileInfoDlg::idEnlarge));
    QWidget* large = details->LargeScreenWindow();
    ASSERT_NE(large, nullptr);
    ASSERT_TRUE(kftest::WaitFor([&] { return large->isVisible(); }));
    EXPECT_GT(large->height(), details->Preview()->ShownSize().height());
    kftest::SaveScreenshot(large, QStringLiteral("phone-page-today-large"));
    large->close();

    // Frames keep coming while the page is shown, and stop when another page is.
    const int before = int(standIn.Calls().size());
    auto screencaps = [&] {
        int n = 0;
        const QList<QStringList> calls = standIn.Calls();
        for (qsizetype i = before; i < calls.size(); ++i) {
            n += calls[i].contains(QStringLiteral("screencap"));
        }
        return n;
    };
    ASSERT_TRUE(kftest::WaitFor([&] { return screencaps() >= 1; }, 30000));
    // Another page is shown, and the capture must be off at once.
    middle->ShowPage(pageNoPhone);
    EXPECT_FALSE(ScreenCaptureThread::LiveScreenShown());
    frame.close();
}

// A phone of today with its stock recovery: the dialogs show the session's refusal and never
// fall back to the script job; the restore list stays empty.
TEST_F(PhoneDialogTest, DialogsOnARefusedPathSayWhyAndSendNothing) {
    standIn.AddPhone(QStringLiteral("TODAYDLG"), kftest::TodayPhone(QStringLiteral("none")));
    PhoneInfo today;
    today.nState = phoneConnected;
    today.strSerial = QStringLiteral("TODAYDLG");
    today.shape = ShapeForSdk(33);
    shared.PublishProbe(today);
    // Calls are cleared so that only the dialogs' own calls are checked below.
    standIn.ClearCalls();
    CBackupMobileDlg backup;
    backup.SetPhoneInfo(&shared);
    backup.show();
    Click(backup.StartButton());
    auto* refusal = backup.findChild<QMessageBox*>(QStringLiteral("jobRefusal"));
    ASSERT_TRUE(refusal && refusal->isVisible());
    EXPECT_TRUE(refusal->text().contains(QStringLiteral("需要 TWRP")))
        << refusal->text().toStdString();
    EXPECT_EQ(backup.State(), CJobDlg::dlgIdle);
    EXPECT_FALSE(backup.IsJobRunning());

    CRestoreMobileDlg restore;
    restore.SetPhoneInfo(&shared);
    restore.RefreshBackupList();
    // The path cannot restore: nothing is listed, not even the card's TWRP folder.
    EXPECT_FALSE(restore.IsListing());
    EXPECT_EQ(restore.List()->GetItemCount(), 0);
    // Neither dialog pushed anything or rebooted the phone.
    for (const QStringList& call : standIn.Calls()) {
        EXPECT_FALSE(call.contains(QStringLiteral("push")) ||
                     call.contains(QStringLiteral("reboot")))
            << call.join(' ').toStdString();
    }
}

}  // namespace

namespace {

// The whole window: a backup sends the phone to recovery and waits for it. The page frame sees
// the phone go and come back, and the backup panel with its verdict stays in view.
TEST_F(PhoneDialogTest, ABackupsVerdictStaysWhenThePhoneComesBack) {
    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    CMiddleFrm* middle = frame.MiddleFrm();
    CMyMobileView* view = middle->MyMobileView();
    // The frame's own device search finds the phone that SetUp added.
    ASSERT_TRUE(kftest::WaitFor(
        [&] { return frame.GetPhoneInfo().Snapshot().nState == phoneConnected; }, 30000));
    middle->ShowPage(pagePhone);
    Click(view->Button(CMyMobileView::idBackup));
    CBackupMobileDlg* dlg = view->BackupDlg();
    ASSERT_TRUE(dlg->isVisible());
    Click(dlg->StartButton());
    ASSERT_EQ(dlg->State(), CJobDlg::dlgRunning);
    bool away = false;
    ASSERT_TRUE(kftest::WaitFor(
        [&] {
            // away is latched: one poll that sees the phone absent is enough, and the phone is
            // away only briefly (1500 ms per SetUp).
            away = away || frame.GetPhoneInfo().Snapshot().nState == phoneAbsent;
            return dlg->State() == CJobDlg::dlgDone;
        },
        60000));
    EXPECT_TRUE(away) << "the phone was never seen gone";
    // The phone is back, found by the device search: the verdict is still what shows.
    ASSERT_TRUE(kftest::WaitFor(
        [&] { return frame.GetPhoneInfo().Snapshot().nState == phoneConnected; }, 30000));
    // Gives the frame 300 ms to handle the phone's return before the page is checked.
    QTest::qWait(300);
    EXPECT_EQ(middle->CurrentPage(), pagePhone);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(view->InfoDlg()->isVisible());
    EXPECT_TRUE(dlg->Text()->text().startsWith(QStringLiteral("备份完成：20")))
        << dlg->Text()->text().toStdString();
    kftest::SaveScreenshot(&frame, QStringLiteral("backup-verdict-stays"));
    frame.close();
}

}  // namespace
