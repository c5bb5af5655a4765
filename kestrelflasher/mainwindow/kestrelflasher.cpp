#include "mainwindow/kestrelflasher.h"

#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>

#include "controls/theme.h"
#include "mainwindow/aboutdlg.h"
#include "mainwindow/kestrelflasherdoc.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/qttranslations.h"
#include "market/htmlctrl.h"
#include "platform/knownfolders.h"
#include "platform/singleinstance.h"
#include "platform/terminationnotifier.h"
#include "platform/trace.h"

namespace kf {

CKestrelFlasherApp::CKestrelFlasherApp(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

CKestrelFlasherApp::~CKestrelFlasherApp() {
    // Windows go before the application object.
    m_pTermination.reset();
    m_pMainFrame.reset();
    m_pDoc.reset();
    m_pApp.reset();
}

void CKestrelFlasherApp::PrepareProcess() {
    // The browser engine refuses to run sandboxed as root; everyone else keeps the sandbox,
    // whatever the environment they inherited says.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    } else {
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine's start-up notes (surface formats, init parameters) are for tracing only;
    // QT_LOGGING_RULES still wins over this.
    if (!TraceEnabled()) {
        QLoggingCategory::setFilterRules(
            QStringLiteral("qt.webenginecontext.info=false\n"
                           "qt.webenginecontext.debug=false"));
    }
}

void CKestrelFlasherApp::InstallFonts() {
    QFont::insertSubstitutions(UiFontFamily(),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                                QStringLiteral("WenQuanYi Micro Hei")});
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"));
}

void CKestrelFlasherApp::TraceStartUp() {
    if (!TraceEnabled()) {
        return;
    }
    const auto found = [](const QString& path) {
        return path + (QFileInfo::exists(path) ? QStringLiteral(" (found)")
                                               : QStringLiteral(" (missing)"));
    };
    Trace(QStringLiteral("program folder: ") + GetProgramFolder());
    Trace(QStringLiteral("adb: ") + found(AdbToolPath()));
    Trace(QStringLiteral("offline market page: ") + found(OfflineMarketPagePath()));
    Trace(QStringLiteral("browser sandbox: ") +
          (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ? QStringLiteral("off")
                                                                    : QStringLiteral("on")));
    Trace(QStringLiteral("window class: %1, desktop entry: %2.desktop")
              .arg(QCoreApplication::applicationName(), QGuiApplication::desktopFileName()));
}

bool CKestrelFlasherApp::BrowserEngineAvailable(QString* reason) {
    QString helper = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (helper.isEmpty()) {
        helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                 QStringLiteral("/QtWebEngineProcess");
    }
    const QFileInfo info(helper);
    if (info.isFile() && info.isExecutable()) {
        return true;
    }
    if (reason) {
        *reason = helper;
    }
    return false;
}

bool CKestrelFlasherApp::InitInstance() {
    // 1. One instance per user; a second start ends silently.
    m_pGuard = std::make_unique<SingleInstanceGuard>();
    if (!m_pGuard->TryAcquire()) {
        return false;
    }
    // 2-3. The application object, with what must precede it.
    PrepareProcess();
    m_pApp = std::make_unique<QApplication>(m_argc, m_argv);
    QApplication::setApplicationName(QStringLiteral("KestrelFlasher"));
    QApplication::setApplicationDisplayName(QStringLiteral("KestrelFlasher"));
    // The window's class (the application name) and its Wayland id must match the installed
    // menu entry, or the desktop shows a second, anonymous icon for the running program.
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrelflasher"));
    TraceStartUp();
    InstallTranslations(m_pApp.get());
    InstallFonts();
    QApplication::setFont(UiFont(9));
    // 4. The browser engine that the market page embeds.
    QString missing;
    if (!BrowserEngineAvailable(&missing)) {
        Trace(QStringLiteral("browser engine helper not found: ") + missing);
        QMessageBox::critical(nullptr, QStringLiteral("KestrelFlasher"),
                              QCoreApplication::translate("KestrelFlasher",
                                                          "浏览器引擎初始化失败。请确保 Qt "
                                                          "WebEngine 库是正确的版本。"));
        return false;
    }
    // 7-8. The document and its main window with the panes; this starts the device search.
    // The window shows at once with its frame and navigation; the browsers follow.
    SetBrowsersWaitForWindow(true);
    m_pDoc = std::make_unique<CKestrelFlasherDoc>();
    m_pMainFrame = std::make_unique<CMainFrame>(m_pDoc.get());
    if (!m_pMainFrame->Create()) {
        return false;
    }
    // SIGTERM and SIGINT close the window as its close button does, so the device link stops
    // and no adb child is left behind.
    m_pTermination = std::make_unique<TerminationNotifier>();
    QObject::connect(m_pTermination.get(), &TerminationNotifier::terminationRequested,
                     m_pMainFrame.get(), &CMainFrame::CloseWithoutAsking);
    // 9.
    m_pMainFrame->show();
    m_pMainFrame->update();
    // The first turn of the event loop paints it (the start-up benchmark waits for this line);
    // the engine starts a moment later, so that a desktop's first expose is drawn before.
    QTimer::singleShot(0, m_pMainFrame.get(), [frame = m_pMainFrame.get()] {
        Trace(QStringLiteral("main window shown\n"));
        QTimer::singleShot(50, frame, &CMainFrame::CreateBrowsers);
    });
    return true;
}

int CKestrelFlasherApp::Run() {
    if (!InitInstance()) {
        return 0;
    }
    return m_pApp->exec();
}

void CKestrelFlasherApp::OnCommand(int id) {
    if (id == ID_APP_ABOUT) {
        OnAppAbout();
    }
}

void CKestrelFlasherApp::OnAppAbout() {
    CAboutDlg about(m_pMainFrame.get());
    about.exec();
}

}  // namespace kf
