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
#include "platform/appmessage.h"
#include "platform/knownfolders.h"
#include "platform/windowregistry.h"

namespace kfcli {
namespace {

using namespace kf;

int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

QString HumanBytes(qint64 bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    return unit == 0
               ? QStringLiteral("%1 B").arg(bytes)
               : QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

// Draws the progress line on a terminal; prints nothing when stderr is not one.
class ProgressBar {
public:
    explicit ProgressBar(qint64 startLength) : m_startLength(startLength) {}

    void Show(qint64 bytes, qint64 contentLength, qint64 rate) {
        if (!m_tty) {
            return;
        }
        const qint64 total = contentLength > 0 ? m_startLength + contentLength : 0;
        QString line;
        if (total > 0) {
            const int width = 30;
            const int filled = int(std::min<qint64>(width, bytes * width / total));
            line = QStringLiteral("[%1%2] %3% ")
                       .arg(QString(filled, QLatin1Char('#')),
                            QString(width - filled, QLatin1Char('-')))
                       .arg(bytes * 100 / total, 3);
            line += HumanBytes(bytes) + QStringLiteral(" / ") + HumanBytes(total);
        } else {
            line = HumanBytes(bytes) + QStringLiteral(" / ?");
        }
        line += QStringLiteral("  ") + HumanBytes(rate) + QStringLiteral("/s");
        QTextStream(stderr) << '\r' << line.leftJustified(m_lastWidth) << Qt::flush;
        m_lastWidth = int(line.size());
    }
    void End() {
        if (m_tty && m_lastWidth > 0) {
            QTextStream(stderr) << '\n' << Qt::flush;
        }
        m_lastWidth = 0;
    }

private:
    qint64 m_startLength;
    bool m_tty = ::isatty(STDERR_FILENO) == 1;
    int m_lastWidth = 0;
};

// Stands where the market page stands: slot 0 of the window registry.
class Receiver : public QObject {
public:
    Receiver(CFileMgr& store, CDownloadItem* item, ProgressBar& bar, QEventLoop& loop)
        : m_store(store), m_item(item), m_bar(bar), m_loop(loop) {}

    bool event(QEvent* e) override {
        if (!AppMessageEvent::Is(e)) {
            return QObject::event(e);
        }
        auto* m = static_cast<AppMessageEvent*>(e);
        const auto* text = kf::Payload<QString>(*m);
        switch (m->message) {
            case WM_DOWNLOAD_PROGRESS: {
                const QStringList parts = text->split(QLatin1Char('@'));
                if (parts.size() >= 4 && parts[0] == m_item->url) {
                    m_bar.Show(parts[parts.size() - 3].toLongLong(),
                               parts[parts.size() - 2].toLongLong(),
                               parts[parts.size() - 1].toLongLong());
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
    ProgressBar& m_bar;
    QEventLoop& m_loop;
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
    out << (startLength > 0 ? "resuming " : "downloading ") << item->url << "\n  to "
        << item->_data;
    if (startLength > 0) {
        out << " from " << HumanBytes(startLength);
    }
    out << Qt::endl;
    bool badChecksum = false;
    const QString sha256 = ExpectedSha256(item->url, &badChecksum);
    if (!sha256.isEmpty()) {
        out << "  checks SHA-256 " << sha256 << Qt::endl;
    }

    ProgressBar bar(startLength);
    Receiver receiver(store, item, bar, loop);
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
    bar.End();

    if (code == 0) {
        if (!sha256.isEmpty()) {
            out << "SHA-256 matches" << Qt::endl;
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
