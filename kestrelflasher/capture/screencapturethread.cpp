#include "capture/screencapturethread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <optional>

#include "capture/framebuffergeometry.h"
#include "capture/pixelconvert.h"
#include "capture/screencapraw.h"
#include "devicelink/adbclient.h"
#include "devicelink/phoneinfo.h"
#include "devicelink/util.h"
#include "parsers/screencapheader.h"
#include "platform/appmessage.h"
#include "platform/autoresetevent.h"
#include "platform/failtext.h"
#include "platform/knownfolders.h"
#include "platform/processrunner.h"
#include "platform/trace.h"
#include "platform/windowregistry.h"

namespace kf {
namespace {

const QString kFramebufferDevice = QStringLiteral("/dev/graphics/fb0");
// Where a phone whose terminal spoils binary output keeps its screencap until it is pulled.
const QString kScreencapOnCard = QStringLiteral("/sdcard/kestrelflasher-screen.raw");

// Whether the live screen is on view, shared by every capture loop.
std::mutex g_shownLock;
std::condition_variable g_shownChanged;
bool g_shown = false;  // under g_shownLock

// True on the thread whose event loop delivers to the program's windows.
bool OnApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

}  // namespace

ScreenCaptureThread::ScreenCaptureThread(SharedPhoneInfo& info, AutoResetEvent& shotEvent)
    : m_info(info), m_shotEvent(shotEvent) {}

ScreenCaptureThread::~ScreenCaptureThread() {
    Stop();
}

void ScreenCaptureThread::Start() {
    if (m_thread.joinable()) {
        if (m_bRunning) {
            return;
        }
        Stop();  // reap a loop that was stopped but not joined
    }
    {
        std::lock_guard guard(m_lock);
        m_bFinished = false;
    }
    m_pProcesses = std::make_unique<ProcessStop>();
    m_bRunning = true;
    m_thread = std::thread([this] { Run(); });
}

void ScreenCaptureThread::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard guard(m_lock);
        m_bRunning = false;
    }
    // An adb call that hangs must not hold the window that closes.
    m_pProcesses->Stop();
    m_wake.notify_all();
    {
        // Taken so that a loop between its test and its wait cannot miss the wake-up.
        std::lock_guard shown(g_shownLock);
    }
    g_shownChanged.notify_all();
    m_shotEvent.Set();
    // The thread may be inside a synchronous send to a window of this thread: keep delivering
    // such calls while waiting, or both threads would wait for each other.
    const bool deliver = OnApplicationThread();
    std::unique_lock lock(m_lock);
    while (!m_bFinished) {
        if (deliver) {
            lock.unlock();
            QCoreApplication::sendPostedEvents(nullptr, AppMessageEvent::EventType());
            lock.lock();
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(deliver ? 10 : 1000));
    }
    lock.unlock();
    m_thread.join();
}

void ScreenCaptureThread::Run() {
    ScopedProcessStop obeyStop(*m_pProcesses);
    while (m_bRunning) {
        m_shotEvent.Wait();
        if (!m_bRunning) {
            break;
        }
        PhoneInfo phone = m_info.Snapshot();
        // A recovery has no screen the program could take.
        if (phone.nState == phoneAbsent || phone.shape.InRecovery()) {
            continue;
        }
        // A phone whose shape is unsure is taken at the old pace until a way has worked.
        const bool live = !phone.shape.OldStyle() && !phone.shape.unsure;
        if (live && !LiveScreenShown()) {
            if (!WaitUntilShown()) {
                break;
            }
            // The phone may have changed meanwhile.
            phone = m_info.Snapshot();
            if (phone.nState == phoneAbsent || phone.shape.InRecovery()) {
                continue;
            }
        }
        QElapsedTimer cycle;
        cycle.start();
        CAndroidRaw shot;
        QString error;
        bool phoneGone = false;
        if (CapturePhone(phone.shape, phone.strSerial, phone.strManufacturer, shot, &error,
                         &phoneGone)) {
            // Scaled here, so the page never scales a full frame on its own thread.
            const QImage& full = shot.Image();
            const QImage preview = full.width() > kPreviewWidth || full.height() > kPreviewHeight
                                       ? full.scaled(kPreviewWidth, kPreviewHeight,
                                                     Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                       : QImage();
            m_info.SetScreenshot(shot, preview);
            // Only the record holds the frame from here: at most one more is made meanwhile.
            shot = CAndroidRaw();
            if (m_bRunning) {
                g_windowRegistry.Send(slotPhoneDetails, WM_SCREENSHOT_READY);
            }
        } else {
            Trace(QStringLiteral("screen capture skipped: ") + error);
        }
        if (phoneGone && m_bRunning) {
            // The search that follows signals the event again once it has found a phone.
            Trace(QStringLiteral("screen capture: the phone has gone"));
            if (m_onPhoneLost) {
                m_onPhoneLost();
            }
            continue;
        }
        // A live screen gets a frame every 1.5 s from the start of one capture to the next,
        // however long the capture took; the framebuffer's 3 s pause follows its capture.
        const int pause = live ? int(std::max<qint64>(
                                     0, std::min(m_pauseMs.load(), kLivePauseMs) - cycle.elapsed()))
                               : m_pauseMs.load();
        if (!Pause(pause)) {
            break;
        }
        m_shotEvent.Set();
    }
    {
        std::lock_guard guard(m_lock);
        m_bFinished = true;
    }
    m_wake.notify_all();
}

bool ScreenCaptureThread::Pause(int ms) {
    std::unique_lock lock(m_lock);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_bRunning; });
    return m_bRunning;
}

bool ScreenCaptureThread::WaitUntilShown() {
    std::unique_lock lock(g_shownLock);
    g_shownChanged.wait(lock, [this] { return g_shown || !m_bRunning; });
    return m_bRunning;
}

void ScreenCaptureThread::SetLiveScreenShown(bool shown) {
    {
        std::lock_guard lock(g_shownLock);
        g_shown = shown;
    }
    g_shownChanged.notify_all();
}

bool ScreenCaptureThread::LiveScreenShown() {
    std::lock_guard lock(g_shownLock);
    return g_shown;
}

namespace {

// The ways of taking a screen where the shape is unsure, in the order tried.
enum class CaptureWay { execOut, shellFile, framebuffer };

// Which way worked last for each phone whose shape is unsure: kept, so each later frame takes
// one query.
std::mutex g_waysLock;
QHash<QString, CaptureWay> g_ways;

void GoneIf(bool* phoneGone, const QString& said) {
    if (phoneGone && AdbSaysPhoneGone(said)) {
        *phoneGone = true;
    }
}

// screencap's words: the first display of a phone that lists several.
QStringList ScreencapWords(const PhoneShape& shape, bool png) {
    QStringList words{QStringLiteral("screencap")};
    if (png) {
        words << QStringLiteral("-p");
    }
    if (!shape.displayId.isEmpty()) {
        words << QStringLiteral("-d") << shape.displayId;
    }
    return words;
}

// Through exec-out, or the shell where the shell protocol keeps the bytes. A raw header that is
// not sane is asked again as PNG.
bool CaptureStream(const PhoneShape& shape, const QString& serial, bool execOut, CAndroidRaw& out,
                   QString* error, bool* phoneGone) {
    auto capture = [&](bool png) {
        const QStringList words = ScreencapWords(shape, png);
        return execOut ? adb::ExecOut(serial, words)
                       : adb::Shell(serial, words, true, adb::kCapture);
    };
    const adb::Result raw = capture(false);
    if (raw.outcome != RunOutcome::Exited) {
        return Fail(error, QStringLiteral("screencap gave no answer"));
    }
    if (raw.out.size() < 64) {
        GoneIf(phoneGone, raw.Text());
    }
    QString rawError;
    if (LoadScreencapRaw(raw.out, out, &rawError)) {
        return true;
    }
    Trace(QStringLiteral("screencap raw form unusable (%1): asking for PNG").arg(rawError));
    const adb::Result png = capture(true);
    QImage image;
    if (png.outcome != RunOutcome::Exited ||
        !image.loadFromData(parsers::SkipTextBeforePicture(png.out).toByteArray(), "PNG")) {
        return Fail(error, rawError);
    }
    out.SetImage(image.convertToFormat(QImage::Format_RGB32));
    return true;
}

}  // namespace

bool ScreenCaptureThread::CapturePhone(const PhoneShape& shape, const QString& serial,
                                       const QString& manufacturer, CAndroidRaw& out,
                                       QString* error, bool* phoneGone) {
    if (shape.OldStyle()) {
        return CaptureOnce(serial, manufacturer, out, error, phoneGone);
    }
    if (shape.unsure) {
        return CaptureUnsure(shape, serial, manufacturer, out, error, phoneGone);
    }
    if (!shape.screencap) {
        return Fail(error, QStringLiteral("the phone has neither a readable framebuffer nor "
                                          "screencap"));
    }
    if (shape.execOut || shape.shellProtocol) {
        // Both carry the bytes as they are; exec-out exists on more phones.
        return CaptureStream(shape, serial, shape.execOut, out, error, phoneGone);
    }
    return CaptureThroughCard(shape, serial, out, error, phoneGone);
}

bool ScreenCaptureThread::CaptureUnsure(const PhoneShape& shape, const QString& serial,
                                        const QString& manufacturer, CAndroidRaw& out,
                                        QString* error, bool* phoneGone) {
    std::optional<CaptureWay> known;
    {
        std::lock_guard guard(g_waysLock);
        if (g_ways.contains(serial)) {
            known = g_ways.value(serial);
        }
    }
    auto tryWay = [&](CaptureWay way) {
        switch (way) {
            case CaptureWay::execOut:
                return CaptureStream(shape, serial, true, out, error, phoneGone);
            case CaptureWay::shellFile:
                return CaptureThroughCard(shape, serial, out, error, phoneGone);
            case CaptureWay::framebuffer:
                return CaptureOnce(serial, manufacturer, out, error, phoneGone);
        }
        return false;
    };
    if (known) {
        if (tryWay(*known)) {
            return true;
        }
        if (phoneGone && *phoneGone) {
            return false;
        }
        // What worked before no longer does (another phone with that serial): look again.
        std::lock_guard guard(g_waysLock);
        g_ways.remove(serial);
    }
    for (CaptureWay way : {CaptureWay::execOut, CaptureWay::shellFile, CaptureWay::framebuffer}) {
        if (tryWay(way)) {
            std::lock_guard guard(g_waysLock);
            g_ways.insert(serial, way);
            return true;
        }
        if (phoneGone && *phoneGone) {
            return false;
        }
    }
    return false;
}

bool ScreenCaptureThread::CaptureThroughCard(const PhoneShape& shape, const QString& serial,
                                             CAndroidRaw& out, QString* error, bool* phoneGone) {
    // A pty turns LF into CR LF: the picture goes through a file on the card.
    const QString said =
        adb::Shell(serial, ScreencapWords(shape, false) << kScreencapOnCard, false, adb::kCapture)
            .Text();
    GoneIf(phoneGone, said);
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty()) {
        return Fail(error, QStringLiteral("no private temporary folder for the screen copy"));
    }
    const QString local =
        folder + QStringLiteral("screen-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(local);
    const adb::TransferResult pulled = adb::Pull(serial, kScreencapOnCard, local);
    adb::Shell(serial, {QStringLiteral("rm"), QuoteForPhoneShell(kScreencapOnCard)}, false,
               adb::kSlow);
    if (!pulled.completed) {
        GoneIf(phoneGone, pulled.run.Text());
        QFile::remove(local);
        return Fail(
            error,
            QStringLiteral("screen copy failed: %1").arg((said + pulled.run.Text()).trimmed()));
    }
    QByteArray raw;
    QFile file(local);
    if (file.open(QIODevice::ReadOnly)) {
        raw = file.readAll();
    }
    QFile::remove(local);
    if (raw.size() < 64) {
        GoneIf(phoneGone, QString::fromLocal8Bit(raw));
    }
    return LoadScreencapRaw(raw, out, error);
}

bool ScreenCaptureThread::KeepsByteOrder(const QString& manufacturer) {
    return manufacturer.trimmed().compare(QLatin1String("htc"), Qt::CaseInsensitive) != 0;
}

bool ScreenCaptureThread::CaptureOnce(const QString& serial, const QString& manufacturer,
                                      CAndroidRaw& out, QString* error, bool* phoneGone) {
    auto gone = [phoneGone](const QString& said) {
        if (phoneGone && AdbSaysPhoneGone(said)) {
            *phoneGone = true;
        }
    };
    const QString geometryText =
        adb::Shell(serial, FramebufferGeometryQuery(), false, adb::kSlow).Text();
    gone(geometryText);
    FramebufferGeometry geometry;
    if (!ParseFramebufferGeometry(geometryText, geometry, error)) {
        return false;
    }
    // Checked before the pull: a depth that cannot be converted is not worth the transfer.
    if (BitmapDepthForFramebufferDepth(geometry.bitsPerPixel) == 0) {
        return Fail(error, QStringLiteral("a framebuffer of %1 bits per pixel is not supported")
                               .arg(geometry.bitsPerPixel));
    }
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty()) {
        return Fail(error, QStringLiteral("no private temporary folder for the framebuffer copy"));
    }
    // A copy of its own per process: the window and the command-line tool never read each
    // other's half-written copy.
    const QString rawPath =
        folder + QStringLiteral("fb0-%1").arg(QCoreApplication::applicationPid());
    // A failed pull must not leave the previous cycle's copy to be taken for a new one.
    QFile::remove(rawPath);
    const adb::TransferResult pulled = adb::Pull(serial, kFramebufferDevice, rawPath);
    if (!pulled.completed) {
        gone(pulled.run.Text());
        QFile::remove(rawPath);
        return Fail(error,
                    QStringLiteral("framebuffer pull failed: %1").arg(pulled.run.Text().trimmed()));
    }
    const bool loaded =
        out.LoadRawFrame(rawPath, geometry.width, geometry.height, geometry.bitsPerPixel,
                         KeepsByteOrder(manufacturer), error);
    QFile::remove(rawPath);
    return loaded;
}

}  // namespace kf
