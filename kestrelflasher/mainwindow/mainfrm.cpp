#include "mainwindow/mainfrm.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include "capture/screencapturethread.h"
#include "controls/bitmapresource.h"
#include "controls/gfxsplitterwnd.h"
#include "devicelink/adbdevicetracker.h"
#include "devicelink/devicenotifier.h"
#include "devicelink/devicesearch.h"
#include "mainwindow/bottomstatusview.h"
#include "mainwindow/browsersurface.h"
#include "mainwindow/middlefrm.h"
#include "mainwindow/topview.h"
#include "market/htmlctrl.h"
#include "pages/brushromview.h"
#include "pages/mymobileview.h"
#include "pages/pageview.h"
#include "pages/rommarketview.h"
#include "platform/appmessage.h"
#include "platform/trace.h"
#include "platform/uilanguage.h"
#include "platform/windowregistry.h"
#include "recovery/recoveryjob.h"

namespace kf {

namespace {

std::atomic<CMainFrame*> g_pMainFrame{nullptr};

void Unpublish(std::atomic<QObject*>& pointer, QObject* mine) {
    QObject* expected = mine;
    pointer.compare_exchange_strong(expected, nullptr);
}

}  // namespace

CMainFrame::CMainFrame(CKestrelFlasherDoc* doc, QWidget* parent)
    : CMainFrame(doc, Options{}, parent) {}

CMainFrame::CMainFrame(CKestrelFlasherDoc* doc, Options options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint),
      m_wndSplitter(new CGfxSplitterWnd),
      m_pDoc(doc),
      m_options(options) {
    setWindowTitle(QStringLiteral("KestrelFlasher"));
    setWindowIcon(QIcon(ProgramIcon(64)));
}

CMainFrame::~CMainFrame() {
    StopDeviceLink();
    // Worker threads must not find panes that are gone.
    Unpublish(g_pMiddleFrm, m_pMiddleFrm);
    Unpublish(g_pBottomStatusView, m_pBottomStatusView);
    CMainFrame* self = this;
    g_pMainFrame.compare_exchange_strong(self, nullptr);
}

CMainFrame* CMainFrame::Instance() {
    return g_pMainFrame.load();
}

bool CMainFrame::Create() {
    g_pMainFrame.store(this);
    if (!OnCreateClient()) {
        return false;
    }
    if (m_options.bStartDeviceLink) {
        RegisterDeviceNotifications();
    }
    g_pBottomStatusView.store(m_pBottomStatusView);
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(reload, &QShortcut::activated, this, &CMainFrame::ReloadMarket);
    setFixedSize(kWidth, kHeight);
    m_wndSplitter->setGeometry(0, 0, kWidth, kHeight);
    PrepareWindowForBrowsers(this);
    CentreOnScreen();
    return true;
}

bool CMainFrame::OnCreateClient() {
    m_wndSplitter->SetBarPicture(LoadBitmapResource(168));
    if (!m_wndSplitter->CreateStatic(this, 3, 1)) {
        Trace(QStringLiteral("failed to create the splitter"));
        return false;
    }
    m_pTopView = new CTopView;
    if (!m_wndSplitter->CreateView(0, 0, m_pTopView, {980, 104})) {
        Trace(QStringLiteral("Failed to create CTopView"));
        return false;
    }
    m_pMiddleFrm = new CMiddleFrm;
    m_pMiddleFrm->BrushRomView()->SetPhoneInfo(&m_phoneInfo);
    if (!m_wndSplitter->CreateView(1, 0, m_pMiddleFrm, {980, 520})) {
        Trace(QStringLiteral("Failed to create CMiddleFrm"));
        return false;
    }
    m_pBottomStatusView = new CBottomStatusView;
    if (!m_wndSplitter->CreateView(2, 0, m_pBottomStatusView, {980, 30})) {
        Trace(QStringLiteral("Failed to create CBottomStatuView"));
        return false;
    }
    g_pMiddleFrm.store(m_pMiddleFrm);
    m_pTopView->SetMiddleFrm(m_pMiddleFrm);
    m_pTopView->SetPhoneStateSource([this] { return m_phoneInfo.Snapshot().nState; });
    m_wndSplitter->SetRowInfo(0, 104, 0);
    m_wndSplitter->SetRowInfo(1, 520, 0);
    m_wndSplitter->SetRowInfo(2, 30, 0);
    if (m_options.bStartDeviceLink) {
        m_pSearch = std::make_unique<DeviceSearch>(m_phoneInfo, m_hShotEvent, UiSpeaksChinese());
        if (m_options.nSearchPauseMs >= 0) {
            m_pSearch->SetPauseForTesting(m_options.nSearchPauseMs);
        }
        StartDeviceSearch();
        StartScreenCapture();
    }
    return true;
}

void CMainFrame::RegisterDeviceNotifications() {
    m_pNotifier = new DeviceNotifier(this);
    connect(m_pNotifier, &DeviceNotifier::deviceChanged, this, &CMainFrame::StartDeviceSearch);
    m_notificationErrors = m_pNotifier->Start();
    // adb's own list catches what the system does not report: a phone whose owner allows
    // debugging only after it was plugged in, or one attached over the network.
    m_pTracker = new AdbDeviceTracker(this);
    connect(m_pTracker, &AdbDeviceTracker::deviceChanged, this, &CMainFrame::StartDeviceSearch);
    m_pTracker->Start();
    if (m_notificationErrors.isEmpty()) {
        return;
    }
    // One box per start at most, and it does not hold up the window.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("KestrelFlasher"),
                                QStringLiteral("Can't register device notification: ") +
                                    m_notificationErrors.join(QStringLiteral("; ")),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QObject::destroyed, this, [this] { m_pNotificationWarning = nullptr; });
    m_pNotificationWarning = box;
    box->open();
}

void CMainFrame::AskRootAgain() {
    if (m_pSearch) {
        m_pSearch->AskRootAgain();
    }
}

void CMainFrame::StartDeviceSearch() {
    if (m_pSearch) {
        m_pSearch->StartDeviceSearch();
    }
}

void CMainFrame::StartScreenCapture() {
    m_pCapture = std::make_unique<ScreenCaptureThread>(m_phoneInfo, m_hShotEvent);
    // A phone that dropped off shows as gone within a search, not only at the next device
    // event (which never comes for a phone reached over the network).
    m_pCapture->SetPhoneLostHandler([this] {
        QMetaObject::invokeMethod(this, &CMainFrame::StartDeviceSearch, Qt::QueuedConnection);
    });
    m_pCapture->Start();
}

void CMainFrame::StopDeviceLink() {
    if (m_pTracker) {
        m_pTracker->Stop();
    }
    if (m_pCapture) {
        m_pCapture->Stop();
    }
    // A running search gives up at once; waiting for it here keeps it from reporting to
    // windows that are going away.
    m_pSearch.reset();
}

void CMainFrame::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    QRect frame(QPoint(0, 0), QSize(kWidth, kHeight));
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

bool CMainFrame::event(QEvent* e) {
    if (AppMessageEvent::Is(e)) {
        auto* message = static_cast<AppMessageEvent*>(e);
        if (message->message == WM_SCREENSHOT_READY) {
            message->result = g_windowRegistry.Send(slotPhoneDetails, WM_SCREENSHOT_READY);
        }
        return true;
    }
    return QWidget::event(e);
}

bool CMainFrame::ConfirmCloseDuringJob() {
    CBrushRomView* wizard = m_pMiddleFrm ? m_pMiddleFrm->BrushRomView() : nullptr;
    if (m_bJobsStopped || (!CRecoveryJob::AnyRunning() && !(wizard && wizard->IsBusy()))) {
        return true;
    }
    // The jobs are stopping already; the window closes by itself once they have.
    if (m_pStoppingNotice) {
        return false;
    }
    // A termination signal stops the job without asking; it still takes the script back.
    if (!m_bCloseWithoutAsking) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("KestrelFlasher"),
            tr("正在刷机、备份或还原。关闭窗口会停止它，并把已经传到手机上的恢复脚本删除。"
               "确定要关闭吗？"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return false;
        }
    }
    if (!CRecoveryJob::AnyRunning()) {
        // Only a verdict was awaited: that stops at once.
        if (wizard) {
            wizard->StopJob();
        }
        return true;
    }
    StopJobsThenClose();
    return false;
}

void CMainFrame::StopJobsThenClose() {
    // Every job stops at once and cleans up on its own thread (its adb has its own limits);
    // the window goes on drawing and says what it waits for.
    CRecoveryJob::StopAllAndWait(0);
    auto* notice = new QMessageBox(
        QMessageBox::Information, QStringLiteral("KestrelFlasher"),
        tr("正在停止任务，并删除已经传到手机上的刷机包和恢复脚本。完成后窗口会自动关闭，请稍候……"),
        QMessageBox::NoButton, this);
    notice->setObjectName(QStringLiteral("stoppingJobs"));
    notice->setStandardButtons(QMessageBox::NoButton);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    m_pStoppingNotice = notice;
    notice->open();
    // Bounds the wait on top of the jobs' own limits.
    constexpr int kCleanupLimitMs = 120000;
    auto* clock = new QElapsedTimer;
    clock->start();
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, clock] {
        const bool ended = !CRecoveryJob::AnyRunning();
        if (!ended && clock->elapsed() < kCleanupLimitMs) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        delete clock;
        CBrushRomView* wizard = m_pMiddleFrm ? m_pMiddleFrm->BrushRomView() : nullptr;
        if (ended && wizard) {
            // The job has ended: this only ends the wait for a verdict.
            wizard->StopJob();
        }
        if (!ended) {
            Trace(QStringLiteral("closing: a job did not stop within %1 ms").arg(kCleanupLimitMs));
        }
        if (QWidget* notice = m_pStoppingNotice) {
            m_pStoppingNotice = nullptr;
            notice->close();
        }
        m_bJobsStopped = true;
        close();
    });
    poll->start(50);
}

bool CMainFrame::ConfirmQuitWithDownloads() {
    CRomMarketView* market = m_pMiddleFrm ? m_pMiddleFrm->RomMarketView() : nullptr;
    if (m_bCloseWithoutAsking || !market || !market->Bridge().AnyDownloadRunning()) {
        return true;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("KestrelFlasher"),
                    tr("正在下载刷机包。退出后下载暂停，下次启动后点击“继续下载”"
                       "即可接着下载。\n确定要退出吗？"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("quitWithDownloads"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void CMainFrame::CreateBrowsers() {
    if (!m_pMiddleFrm) {
        return;
    }
    CRomMarketView* market = m_pMiddleFrm->RomMarketView();
    CMyMobileView* phone = m_pMiddleFrm->MyMobileView();
    if (market) {
        market->CreateBrowser();
    }
    if (!phone) {
        return;
    }
    if (!market || !market->Browser()) {
        phone->CreateRanking();
        return;
    }
    // The ranking sits on a page that start-up does not show: it waits until the market's
    // page has loaded (or a few seconds), so that the two do not share the engine's start.
    constexpr int kRankingLatestMs = 3000;
    connect(market->Browser(), &CHtmlCtrl::pageComplete, phone, &CMyMobileView::CreateRanking,
            Qt::SingleShotConnection);
    QTimer::singleShot(kRankingLatestMs, phone, &CMyMobileView::CreateRanking);
}

void CMainFrame::CloseWithoutAsking() {
    m_bCloseWithoutAsking = true;
    close();
}

void CMainFrame::ReloadMarket() {
    if (m_pMiddleFrm && m_pMiddleFrm->CurrentPage() == pageMarket &&
        m_pMiddleFrm->RomMarketView()) {
        m_pMiddleFrm->RomMarketView()->ReloadMarket();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The downloads' question first: it stops nothing, while a yes to the job's stops the job.
    if (!ConfirmQuitWithDownloads() || !ConfirmCloseDuringJob()) {
        event->ignore();
        return;
    }
    m_bRunning.store(false);
    StopDeviceLink();
    event->accept();
}

// Presses reach the frame only where no pane keeps them: the navigation bar's background and
// the splitter's bars. Dragging there moves the window.
void CMainFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (windowHandle() && windowHandle()->startSystemMove()) {
        return;
    }
    m_bDragging = true;
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CMainFrame::mouseMoveEvent(QMouseEvent* event) {
    if (m_bDragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
    }
}

void CMainFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bDragging = false;
    }
}

}  // namespace kf
