/*
 * Links the market pages to the download store. Page commands arrive through OnAppCommand, and
 * worker results and progress arrive as application messages through HandleAppMessage. Each change
 * goes back to the page as one '@'-joined report through the host's callDownSoft callback.
 * m_mapReported remembers the url and id of every download added from a page or listed by the
 * store. It is replayed when the main page completes and is used to list local packages when the
 * offline page shows.
 */
#include "market/marketbridge.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "downloads/downloaddescriptor.h"
#include "downloads/downloadname.h"
#include "market/marketurls.h"
#include "platform/appmessage.h"
#include "platform/knownfolders.h"
#include "platform/trace.h"
#include "platform/windowregistry.h"

namespace kf {

QString BuildDownSoftReport(const CDownloadItem& item, const QString& url,
                            const ReportNumbers& numbers) {
    return QStringList{url,           item.title,   item.description, item.version, numbers.length,
                       numbers.total, numbers.rate, item.filetime}
        .join(QLatin1Char('@'));
}

bool ParseProgressText(const QString& text, QString* url, ReportNumbers* numbers) {
    QStringList fields = text.split(QLatin1Char('@'));
    if (fields.size() < 4) {
        return false;
    }
    numbers->rate = fields.takeLast();
    numbers->total = fields.takeLast();
    numbers->length = fields.takeLast();
    *url = fields.join(QLatin1Char('@'));
    return true;
}

// Numbers for a download that is not running: the fixed "-2", the bytes of the partial file (0
// while no regular file exists), and the total length the validator expects.
ReportNumbers UnfinishedReport(const CDownloadItem& item) {
    const QFileInfo file(item._data);
    return {QStringLiteral("-2"), QString::number(file.isFile() ? file.size() : 0),
            QString::number(item.validator.totalLength)};
}

CMarketBridge::CMarketBridge(Host host)
    : m_host(std::move(host)), m_strRomFolder(RomDownloadFolder()) {}

CMarketBridge::~CMarketBridge() = default;

QString CMarketBridge::IndexPageUrl() {
    return MarketBaseUrl() + QStringLiteral("/i/p/index");
}

QString CMarketBridge::MainPageUrl() {
    return MarketBaseUrl() + QStringLiteral("/i/p/main");
}

bool CMarketBridge::Open(QString* error) {
    // Read again, so Open uses the folder as it is now and not only as it was at construction.
    m_strRomFolder = RomDownloadFolder();
    // Folders are made in this order, and mkpath also succeeds for a folder that already exists;
    // the first failure stops Open before the database is touched.
    for (const QString& folder : {UserDataFolder(), DownloadFolder(), m_strRomFolder}) {
        if (!QDir().mkpath(folder)) {
            if (error) {
                *error = QStringLiteral("cannot create the folder %1").arg(folder);
            }
            Trace(QStringLiteral("Market: cannot create the folder %1\n").arg(folder));
            return false;
        }
    }
    // Only CDatabaseOpenError is turned into false with its text; any other exception leaves Open.
    try {
        m_store.Open(DownloadDatabasePath());
    } catch (const CDatabaseOpenError& e) {
        if (error) {
            *error = QString::fromLocal8Bit(e.what());
        }
        Trace(QStringLiteral("Market: the downloads database cannot be opened: %1\n")
                  .arg(QString::fromLocal8Bit(e.what())));
        return false;
    }
    return true;
}

// Absolute paths are compared, so two spellings of the same local file match; any url that is not
// a local file never does.
bool CMarketBridge::IsOfflinePage(const QString& url) {
    const QUrl shown(url);
    return shown.isLocalFile() && QFileInfo(shown.toLocalFile()).absoluteFilePath() ==
                                      QFileInfo(OfflineMarketPagePath()).absoluteFilePath();
}

void CMarketBridge::OnAppCommand(int number, const QString& text) {
    // Numbers other than these five are ignored, and every host callback is checked before use
    // because any of them may be empty.
    switch (number) {
        case cmdDownloadRom:
            StartDownloadFromPage(text);
            break;
        case cmdFlashRom:
            FlashDownloadedRom(CommandUrl(text));
            break;
        case cmdPauseRom:
            PauseDownload(CommandUrl(text));
            break;
        case cmdOpenLocalRom:
            if (m_host.openLocalPackage) {
                m_host.openLocalPackage();
            }
            break;
        case cmdReconnect:
            if (m_host.navigate) {
                m_host.navigate(IndexPageUrl());
            }
            break;
        default:
            break;
    }
}

void CMarketBridge::PauseDownload(const QString& url) {
    CDownloadItem* item = m_store.FindByUrl(url);
    // An unknown url or a stop the store refuses reports nothing, so the page keeps its last
    // state.
    if (!item || !m_store.StopDownload(item)) {
        return;
    }
    ReportToPage(*item, item->url, UnfinishedReport(*item));
}

bool CMarketBridge::AnyDownloadRunning() const {
    return m_store.AnyRunning();
}

void CMarketBridge::StartDownloadFromPage(const QString& descriptor) {
    const CDownloadItem fields = ParseDownloadDescriptor(descriptor);
    const QString& url = fields.url;
    if (url.isEmpty()) {
        return;
    }
    // Never the page's text as a path: only a plain name, inside the ROM folder.
    const QString name = DownloadFileName(url);
    if (name.isEmpty()) {
        return;
    }
    // The store gets the parsed fields and the full path, the ROM folder followed by the plain
    // name; a null result ends the request.
    CDownloadItem* item = m_store.AddDownload(fields, m_strRomFolder + name);
    if (!item) {
        return;
    }
    m_mapReported.emplace(item->url, item->id);
    // A package already complete is only reported while its file exists; otherwise the row is
    // saved as stopped and downloaded again below.
    if (item->state == CDownloadItem::stateComplete) {
        if (QFileInfo::exists(item->_data)) {
            // Nothing to download; the page may have missed the news.
            ReportToPage(*item, item->url, kReportComplete);
            return;
        }
        // The package was deleted since: fetch it again rather than offer a file that is gone.
        item->state = CDownloadItem::stateStopped;
        m_store.SaveItem(item);
    }
    // New rows, stopped rows and reset complete rows all reach this point.
    m_store.StartDownload(item);
}

void CMarketBridge::FlashDownloadedRom(const QString& url) {
    const CDownloadItem* item = m_store.FindByUrl(url);
    // Only a package this program downloaded completely; never a path the page names.
    if (!item || item->state != CDownloadItem::stateComplete) {
        return;
    }
    const QString path = item->_data;
    const auto refuse = [this](FlashRefusal why) {
        if (m_host.refuseFlash) {
            m_host.refuseFlash(why);
        }
    };
    if (!QFileInfo(path).isFile()) {
        refuse(FlashRefusal::packageGone);
        return;
    }
    // A host without a phoneConnected callback counts as no phone.
    if (!m_host.phoneConnected || !m_host.phoneConnected()) {
        refuse(FlashRefusal::noPhone);
        return;
    }
    // The wizard receives the stored path of the row, not text from the page; the flash page is
    // shown after it.
    g_windowRegistry.Send(slotFlashWizard, WM_FLASH_PACKAGE, 0, PayloadParam<QString>(&path));
    if (m_host.showFlashPage) {
        m_host.showFlashPage();
    }
}

bool CMarketBridge::HandleAppMessage(const AppMessageEvent& message) {
    // True for the four download messages, false for any other, so the caller can handle those
    // itself.
    switch (message.message) {
        case WM_DOWNLOAD_LISTED:
            OnDownloadListed(*Payload<CDownloadItem>(message));
            return true;
        case WM_DOWNLOAD_FAILED:
        case WM_DOWNLOAD_COMPLETED:
            // A failed download and a completed one share one handler, told apart by the message.
            OnDownloadFinished(*Payload<QString>(message),
                               message.message == WM_DOWNLOAD_COMPLETED);
            return true;
        case WM_DOWNLOAD_PROGRESS:
            OnDownloadProgress(*Payload<QString>(message));
            return true;
        default:
            return false;
    }
}

void CMarketBridge::OnDownloadListed(const CDownloadItem& item) {
    m_mapReported.emplace(item.url, item.id);
}

void CMarketBridge::OnDownloadFinished(const QString& url, bool completed) {
    // A url the store no longer knows is dropped without a report.
    CDownloadItem* item = m_store.FindByUrl(url);
    if (!item) {
        return;
    }
    // The final state is saved before the page is told, so a later replay agrees with this report.
    item->state = completed ? CDownloadItem::stateComplete : CDownloadItem::stateStopped;
    m_store.SaveItem(item);
    ReportToPage(*item, url, completed ? kReportComplete : kReportFailed);
}

void CMarketBridge::OnDownloadProgress(const QString& text) {
    QString url;
    ReportNumbers numbers;
    // Text that does not parse, or a url unknown to the store, is ignored.
    if (!ParseProgressText(text, &url, &numbers)) {
        return;
    }
    const CDownloadItem* item = m_store.FindByUrl(url);
    // A report taken before a pause may come after it: the row stays paused.
    if (item && item->state == CDownloadItem::stateDownloading) {
        ReportToPage(*item, url, numbers);
    }
}

void CMarketBridge::OnPageComplete(const QString& url) {
    // The offline page gets the list of local packages instead of the download rows.
    if (IsOfflinePage(url)) {
        ListLocalPackages();
        return;
    }
    // Only the main page, compared case-insensitively and exactly, gets the replay; any other page
    // is ignored.
    if (url.compare(MainPageUrl(), Qt::CaseInsensitive) != 0) {
        return;
    }
    Trace(QStringLiteral("Market: main page complete, %1 downloads listed\n")
              .arg(m_mapReported.size()));
    for (const auto& entry : m_mapReported) {
        const CDownloadItem* item = m_store.FindByUrl(entry.first);
        if (!item) {
            continue;
        }
        // Complete only while the package is still there: a flash button for a deleted file
        // would do nothing.
        const bool complete =
            item->state == CDownloadItem::stateComplete && QFileInfo::exists(item->_data);
        // Every remembered url still in the store is reported, either as complete or with
        // unfinished numbers, so a reloaded page rebuilds every row.
        ReportToPage(*item, entry.first, complete ? kReportComplete : UnfinishedReport(*item));
    }
}

void CMarketBridge::ListLocalPackages() {
    // Nothing is listed when the host cannot call page scripts.
    if (!m_host.callScript) {
        return;
    }
    for (const auto& entry : m_mapReported) {
        const CDownloadItem* item = m_store.FindByUrl(entry.first);
        if (!item || item->state != CDownloadItem::stateComplete) {
            continue;
        }
        const QFileInfo file(item->_data);
        if (!file.isFile()) {
            continue;
        }
        // Arguments: url, title (the file name when the title is empty), size in bytes, version.
        m_host.callScript(QStringLiteral("localPackage"),
                          {item->url, item->title.isEmpty() ? file.fileName() : item->title,
                           QString::number(file.size()), item->version});
    }
}

QString CMarketBridge::NavigationErrorTarget(const QString& failedUrl) const {
    const QString errorPage = OfflineMarketPagePath();
    const QUrl failed(failedUrl);
    // An empty result means no redirect; returning the offline page after it failed itself would
    // only load it and fail again.
    if (failed.isLocalFile() && QFileInfo(failed.toLocalFile()).absoluteFilePath() ==
                                    QFileInfo(errorPage).absoluteFilePath()) {
        return {};
    }
    // A missing offline page file also gives no redirect, and the path is traced.
    if (!QFileInfo(errorPage).isFile()) {
        Trace(QStringLiteral("Market: no error page at %1\n").arg(errorPage));
        return {};
    }
    return errorPage;
}

void CMarketBridge::ReportToPage(const CDownloadItem& item, const QString& url,
                                 const ReportNumbers& numbers) {
    // Without a callDownSoft callback, reports are dropped.
    if (m_host.callDownSoft) {
        m_host.callDownSoft(BuildDownSoftReport(item, url, numbers));
    }
}

}  // namespace kf
