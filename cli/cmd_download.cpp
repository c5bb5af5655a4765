// download URL [--to FOLDER]: one download through the same store and job as the market page,
// so it is listed in Download.db and resumes where a stopped run left it.

#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <QUrl>
#include <csignal>
#include <cstdio>

#include "command.h"
#include "downloads/downloadname.h"
#include "downloads/downloadthread.h"
#include "downloads/filemgrdb.h"
#include "market/marketbridge.h"
#include "platform/appmessage.h"
#include "platform/knownfolders.h"
#include "platform/windowregistry.h"
#include "progressprinter.h"

namespace kfcli {
namespace {

using namespace kf;

int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Stands where the market page stands: slot 0 of the window registry.
class Receiver : public QObject {
public:
    Receiver(CFileMgr& store, CDownloadItem* item, ProgressPrinter& progress, QEventLoop& loop,
             qint64 startLength)
        : m_store(store),
          m_item(item),
          m_progress(progress),
          m_loop(loop),
          m_startLength(startLength) {}

    bool event(QEvent* e) override {
        if (!AppMessageEvent::Is(e)) {
            return QObject::event(e);
        }
        auto* m = static_cast<AppMessageEvent*>(e);
        const auto* text = kf::Payload<QString>(*m);
        switch (m->message) {
            case WM_DOWNLOAD_PROGRESS: {
                QString url;
                ReportNumbers numbers;
                if (ParseProgressText(*text, &url, &numbers) && url == m_item->url) {
                    // The answer's length is what remains after the bytes it started from.
                    const qint64 rest = numbers.total.toLongLong();
                    if (rest > 0 && m_total == 0) {
                        m_total = m_startLength + rest;
                        m_progress.SetTotal(m_total);
                    }
                    m_progress.Update(numbers.length.toLongLong());
                }
                break;
            }
            case WM_DOWNLOAD_COMPLETED:
            case WM_DOWNLOAD_FAILED:
                if (*text == m_item->url) {
                    const bool ok = m->message == WM_DOWNLOAD_COMPLETED;
                    m_item->state = ok ? CDownloadItem::stateComplete : CDownloadItem::stateStopped;
                    m_store.SaveItem(m_item);
                    m_loop.exit(ok ? 0 : 1);
                }
                break;
            default:
                break;
        }
        return true;
    }

private:
    CFileMgr& m_store;
    CDownloadItem* m_item;
    ProgressPrinter& m_progress;
    QEventLoop& m_loop;
    const qint64 m_startLength;
    qint64 m_total = 0;
};

int Run(const QStringList& args) {
    QString url, folder;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--to") && i + 1 < args.size()) {
            folder = args[++i];
        } else if (args[i].startsWith(QLatin1String("--to="))) {
            folder = args[i].mid(5);
        } else if (args[i].startsWith(QLatin1String("-")) || !url.isEmpty()) {
            return Fail(QStringLiteral("usage: download URL [--to FOLDER]"), 2);
        } else {
            url = args[i].trimmed();
        }
    }
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (url.isEmpty() || !parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return Fail(QStringLiteral("not an http or https URL: '%1'").arg(url), 2);
    }
    const QString name = DownloadFileName(url);
    if (name.isEmpty()) {
        return Fail(QStringLiteral("the URL names no file: '%1'").arg(url), 2);
    }
    if (folder.isEmpty()) {
        folder = RomDownloadFolder();
    }
    folder = QDir(folder).absolutePath() + QLatin1Char('/');
    if (!QDir().mkpath(folder)) {
        return Fail(QStringLiteral("cannot create the folder '%1'").arg(folder));
    }
    if (!QDir().mkpath(UserDataFolder())) {
        return Fail(QStringLiteral("cannot create the folder '%1'").arg(UserDataFolder()));
    }

    QEventLoop loop;
    CFileMgr store;
    try {
        store.Open(DownloadDatabasePath());
    } catch (const CDatabaseOpenError& e) {
        return Fail(QStringLiteral("cannot open the downloads database: %1")
                        .arg(QString::fromLocal8Bit(e.what())));
    }
    CDownloadItem fields;
    fields.url = url;
    fields.title = name;
    CDownloadItem* item = store.AddDownload(fields, folder + name);
    QTextStream out(stdout);
    if (item->state == CDownloadItem::stateComplete) {
        if (QFileInfo::exists(item->_data)) {
            out << "already downloaded: " << item->_data << Qt::endl;
            return 0;
        }
        item->state = CDownloadItem::stateStopped;  // the file was removed: fetch it again
    }
    const qint64 startLength = QFileInfo(item->_data).size();
    Note(
        QStringLiteral("%1 %2\n  to %3%4")
            .arg(startLength > 0 ? QStringLiteral("resuming") : QStringLiteral("downloading"),
                 item->url, item->_data,
                 startLength > 0 ? QStringLiteral(" from ") + HumanBytes(startLength) : QString()));
    bool badChecksum = false;
    const QString sha256 = ExpectedSha256(item->url, &badChecksum);
    if (!sha256.isEmpty()) {
        Note(QStringLiteral("  checks SHA-256 ") + sha256);
    }

    ProgressPrinter progress(QStringLiteral("downloaded"));
    Receiver receiver(store, item, progress, loop, startLength);
    g_windowRegistry.Set(slotMarket, &receiver);

    // Ctrl-C stops cleanly: what arrived is kept and the next run resumes from it.
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0) {
        return Fail(QStringLiteral("cannot set up signal handling"));
    }
    QSocketNotifier stopNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &loop,
                     [&loop] { loop.exit(130); });
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    store.StartDownload(item);
    const int code = loop.exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_windowRegistry.Clear(slotMarket, &receiver);
    if (code == 0) {
        // Whole now, even when it ended before the first report told its length.
        const qint64 size = QFileInfo(item->_data).size();
        progress.SetTotal(size);
        progress.Update(size);
    }
    progress.Finish();

    if (code == 0) {
        if (!sha256.isEmpty()) {
            Note(QStringLiteral("SHA-256 matches"));
        }
        out << "saved " << item->_data << " (" << HumanBytes(QFileInfo(item->_data).size()) << ")"
            << Qt::endl;
    } else if (code == 130) {
        item->state = CDownloadItem::stateStopped;
        store.SaveItem(item);
        out << "stopped; run the same command again to resume" << Qt::endl;
    } else {
        Fail(QStringLiteral("download failed: %1")
                 .arg(store.DownloadThread().LastStatusText(item->url)));
    }
    return code;
}

const RegisterCommand registration({"download", "URL [--to FOLDER]",
                                    "download a file with resume, listed in Download.db", Run});

}  // namespace
}  // namespace kfcli
