#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "downloads/filemgrdb.h"

namespace kf {

class AppMessageEvent;

// Page commands of the market page.
enum MarketCommand : int {
    cmdDownloadRom = 1001,   // text: URL@title@description@version@filetime (downloaddescriptor)
    cmdFlashRom = 1002,      // text: the URL of a download
    cmdPauseRom = 1003,      // text: the URL of a running download
    cmdOpenLocalRom = 1004,  // the wizard with its file chooser (offline page)
    cmdReconnect = 1005,     // the market's first page again (offline page)
};

// Why a flash command from a page did not open the wizard.
enum class FlashRefusal {
    noPhone,      // no phone is connected
    packageGone,  // the downloaded package is no longer in its folder
};

// Fields 5 to 7 of a "downSoft" report for the cases that carry no progress.
struct ReportNumbers {
    QString length, total, rate;
};
inline const ReportNumbers kReportComplete{QStringLiteral("1"), QStringLiteral("1"),
                                           QStringLiteral("1")};
inline const ReportNumbers kReportFailed{QStringLiteral("-1"), QStringLiteral("1"),
                                         QStringLiteral("1")};
// Unfinished: "-2", the bytes the partial file holds, the resource's whole length (0: unknown).
ReportNumbers UnfinishedReport(const CDownloadItem& item);

// The eight "@"-joined fields the page's "downSoft" receives: URL, title, description, version,
// the three numbers and the filetime text, each as it is.
QString BuildDownSoftReport(const CDownloadItem& item, const QString& url,
                            const ReportNumbers& numbers);

// A progress text of the download job, "URL@length@total@rate". The numbers are the last three
// fields, so a URL holding "@" still parses. False when it has fewer than four fields.
bool ParseProgressText(const QString& text, QString* url, ReportNumbers* numbers);

// The market page's side of the page protocol, without the browser: the downloads store, the
// page's commands, the download job's messages, and the reports back to the page. The page view
// hands everything to it and gives it the few things only a window can do.
class CMarketBridge {
public:
    struct Host {
        // Calls the page's "downSoft" with the report text.
        std::function<void(const QString& report)> callDownSoft;
        // Whether a phone is connected now.
        std::function<bool()> phoneConnected;
        // Shows the flash wizard's page (after it was given the package).
        std::function<void()> showFlashPage;
        // Calls a function of the page shown with string arguments.
        std::function<void(const QString& name, const QStringList& args)> callScript;
        // Shows the flash wizard with its file chooser open.
        std::function<void()> openLocalPackage;
        // Loads this address in the browser.
        std::function<void(const QString& url)> navigate;
        // Tells the user why a flash command did nothing.
        std::function<void(FlashRefusal why)> refuseFlash;
    };

    // Constructs the store, which starts the download job on the calling thread.
    explicit CMarketBridge(Host host);
    ~CMarketBridge();

    // First update: creates the data folder, the download folder and the ROM folder under the
    // documents folder, then opens the store, which announces every stored download to registry
    // slot 0 (0x50A). False with the reason when a folder or the database cannot be made; the
    // downloads then still run, but are not remembered.
    bool Open(QString* error = nullptr);

    // A command from the page: 1001 to 1005; other numbers are ignored.
    void OnAppCommand(int number, const QString& text);
    // 1001: enters the download (the local file is the URL's safe file name inside the ROM
    // folder) and starts it unless it runs; a complete one is reported complete again.
    void StartDownloadFromPage(const QString& descriptor);
    // 1002: hands a complete download's package to registry slot 1 (0x509) and shows the flash
    // page, only while a phone is connected; without a phone, or when the package has gone
    // from its folder, the host says why instead.
    void FlashDownloadedRom(const QString& url);
    // 1003: stops a running download, keeps its partial file and reports it unfinished.
    void PauseDownload(const QString& url);
    // Whether any download runs (asked before quitting).
    bool AnyDownloadRunning() const;

    // 0x50A-0x50D; false for any other event.
    bool HandleAppMessage(const AppMessageEvent& message);

    // A top-level document completed: the main page gets every known download, in ascending
    // URL order, each time it loads; the offline page gets every complete package whose file
    // is there ("localPackage": URL, title, size in bytes, version).
    void OnPageComplete(const QString& url);
    // Where to go after a failed navigation: the local error page, or empty when the error page
    // itself failed or is missing (so a broken error page never loops).
    QString NavigationErrorTarget(const QString& failedUrl) const;

    static QString IndexPageUrl();
    static QString MainPageUrl();
    // Whether this address is the program's own offline page.
    static bool IsOfflinePage(const QString& url);

    QString RomFolder() const { return m_strRomFolder; }
    CFileMgr& Store() { return m_store; }
    const CFileMgr& Store() const { return m_store; }

private:
    void ReportToPage(const CDownloadItem& item, const QString& url, const ReportNumbers& numbers);
    void OnDownloadListed(const CDownloadItem& item);
    void OnDownloadFinished(const QString& url, bool completed);
    void OnDownloadProgress(const QString& text);
    void ListLocalPackages();

    Host m_host;
    QString m_strRomFolder;
    // The downloads the page is told about when the main page loads; only the keys are used.
    std::map<QString, int> m_mapReported;
    CFileMgr m_store;
};

}  // namespace kf
