#pragma once

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <memory>

#include "devicelink/phoneinfo.h"
#include "platform/autoresetevent.h"

namespace kf {

class CGfxSplitterWnd;
class CTopView;
class CMiddleFrm;
class CBottomStatusView;
class CKestrelFlasherDoc;
class DeviceSearch;
class DeviceNotifier;
class AdbDeviceTracker;
class ScreenCaptureThread;

// The program's only top-level window: a caption-less, fixed 980 x 656 window whose whole
// area is a three-row splitter (navigation bar, page frame, status strip). It owns the current
// phone's record, runs the device search and the screen capture, and publishes its page frame
// and status strip for the worker threads.
class CMainFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 980;
    static constexpr int kHeight = 656;

    struct Options {
        // Device notifications, the device search and the screen capture; tests of the
        // layout alone leave them off.
        bool bStartDeviceLink = true;
        // The device search's settling pause; negative keeps its own (3000 ms).
        int nSearchPauseMs = -1;
    };

    explicit CMainFrame(CKestrelFlasherDoc* doc = nullptr, QWidget* parent = nullptr);
    CMainFrame(CKestrelFlasherDoc* doc, Options options, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds the panes and starts the device link; false when a pane cannot be made.
    bool Create();

    // The application's main window, through which other windows read the phone record.
    static CMainFrame* Instance();

    SharedPhoneInfo& GetPhoneInfo() { return m_phoneInfo; }
    AutoResetEvent& ShotEvent() { return m_hShotEvent; }
    bool IsRunning() const { return m_bRunning.load(); }
    void StartDeviceSearch();
    // The details page's request to ask su once more for the connected phone.
    void AskRootAgain();
    // Makes the pages' browsers (the market opens); the program calls it once the window shows.
    void CreateBrowsers();
    // Closes without any question (a termination signal).
    void CloseWithoutAsking();

    CGfxSplitterWnd* Splitter() const { return m_wndSplitter; }
    CTopView* TopView() const { return m_pTopView; }
    CMiddleFrm* MiddleFrm() const { return m_pMiddleFrm; }
    CBottomStatusView* BottomStatusView() const { return m_pBottomStatusView; }
    // Why a class of device notifications could not be registered, one line each.
    QStringList NotificationErrors() const { return m_notificationErrors; }
    // The notice that jobs are stopping before the window closes, while it shows.
    QWidget* StoppingNotice() const { return m_pStoppingNotice; }
    // The warning shown when some class could not be registered, while it is open.
    QWidget* NotificationWarning() const { return m_pNotificationWarning; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* event) override;
    // While a flash, backup or restore runs: asks first; yes stops the jobs. False keeps the
    // window open: while the jobs clean up, a notice says so and the window then closes itself.
    bool ConfirmCloseDuringJob();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool OnCreateClient();
    void RegisterDeviceNotifications();
    void StartScreenCapture();
    void StopDeviceLink();
    void CentreOnScreen();
    // Asks before quitting while downloads run; true to go on closing.
    bool ConfirmQuitWithDownloads();
    // Stops every job, shows that they are stopping, and closes once they have ended.
    void StopJobsThenClose();
    // F5: the market page loads its market again.
    void ReloadMarket();

    CGfxSplitterWnd* m_wndSplitter;
    SharedPhoneInfo m_phoneInfo;
    std::atomic<bool> m_bRunning{true};
    AutoResetEvent m_hShotEvent;

    CKestrelFlasherDoc* m_pDoc;
    Options m_options;
    CTopView* m_pTopView = nullptr;
    CMiddleFrm* m_pMiddleFrm = nullptr;
    CBottomStatusView* m_pBottomStatusView = nullptr;
    std::unique_ptr<DeviceSearch> m_pSearch;
    std::unique_ptr<ScreenCaptureThread> m_pCapture;
    DeviceNotifier* m_pNotifier = nullptr;
    AdbDeviceTracker* m_pTracker = nullptr;
    QStringList m_notificationErrors;
    QWidget* m_pNotificationWarning = nullptr;
    bool m_bDragging = false;
    bool m_bCloseWithoutAsking = false;
    // The notice shown while jobs stop on the way to closing, and that they have.
    QPointer<QWidget> m_pStoppingNotice;
    bool m_bJobsStopped = false;
    QPoint m_dragOffset;
};

}  // namespace kf
