#pragma once

#include <QString>
#include <memory>

class QApplication;

namespace kf {

class CKestrelFlasherDoc;
class CMainFrame;
class SingleInstanceGuard;
class TerminationNotifier;

// The application: one instance per user, the browser engine prepared, the document and its
// main window opened.
class CKestrelFlasherApp {
public:
    static constexpr int ID_APP_ABOUT = 57664;

    CKestrelFlasherApp(int& argc, char** argv);
    ~CKestrelFlasherApp();

    // False ends the process at once (a second instance, or a start-up failure).
    bool InitInstance();
    // InitInstance, then the event loop; the process's exit code.
    int Run();
    // The commands the application itself handles.
    void OnCommand(int id);
    void OnAppAbout();

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }

    // Environment and attributes that must be set before the application object exists.
    static void PrepareProcess();
    // The user-interface font name maps onto the CJK face that the set-up installs.
    static void InstallFonts();
    // Whether the browser engine's helper process is there to be started; the reason if not.
    static bool BrowserEngineAvailable(QString* reason = nullptr);

private:
    // With KESTREL_TRACE=1: where the program looks for adb and its pages, and how it presents
    // itself to the desktop.
    static void TraceStartUp();

    int& m_argc;
    char** m_argv;
    std::unique_ptr<SingleInstanceGuard> m_pGuard;
    std::unique_ptr<TerminationNotifier> m_pTermination;
    std::unique_ptr<QApplication> m_pApp;
    std::unique_ptr<CKestrelFlasherDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pMainFrame;
};

}  // namespace kf
