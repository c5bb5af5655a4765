#include "capture/screencapturethread.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include "capture/framebuffergeometry.h"
#include "capture/pixelconvert.h"
#include "devicelink/phoneinfo.h"
#include "devicelink/util.h"
#include "platform/appmessage.h"
#include "platform/autoresetevent.h"
#include "platform/knownfolders.h"
#include "platform/processrunner.h"
#include "platform/trace.h"
#include "platform/windowregistry.h"

namespace kf {
namespace {

const QString kFramebufferDevice = QStringLiteral("/dev/graphics/fb0");

bool Fail(QString* error, const QString& message) {
    if (error) {
        *error = message;
    }
    return false;
}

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
        const PhoneInfo phone = m_info.Snapshot();
        if (phone.nState == phoneAbsent) {
            continue;
        }
        CAndroidRaw shot;
        QString error;
        bool phoneGone = false;
        if (CaptureOnce(phone.strSerial, phone.strManufacturer, shot, &error, &phoneGone)) {
            m_info.SetScreenshot(shot);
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
        if (!Pause()) {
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

bool ScreenCaptureThread::Pause() {
    std::unique_lock lock(m_lock);
    m_wake.wait_for(lock, std::chrono::milliseconds(m_pauseMs.load()),
                    [this] { return !m_bRunning; });
    return m_bRunning;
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
    const QString geometryText = AdbShell(serial, FramebufferGeometryQuery(), kLongAdbLimit);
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
    const QString pulled = AdbPull(serial, kFramebufferDevice, rawPath);
    if (!AdbTransferCompleted(pulled)) {
        gone(pulled);
        QFile::remove(rawPath);
        return Fail(error, QStringLiteral("framebuffer pull failed: %1").arg(pulled.trimmed()));
    }
    const bool loaded =
        out.LoadRawFrame(rawPath, geometry.width, geometry.height, geometry.bitsPerPixel,
                         KeepsByteOrder(manufacturer), error);
    QFile::remove(rawPath);
    return loaded;
}

}  // namespace kf
