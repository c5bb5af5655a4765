#include "devicelink/devicesearch.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <condition_variable>

#include "devicelink/adbclient.h"
#include "devicelink/bootloaderphone.h"
#include "devicelink/util.h"
#include "platform/appmessage.h"
#include "platform/trace.h"
#include "platform/windowregistry.h"
#include "recovery/twrp/twrpdetect.h"

namespace kf {

// Lets the owner end a search that waits: in its pause, or for the user-interface thread to
// take a connection text while that thread itself waits for the search to end. Shared with the
// queued calls, which may outlive the search.
struct DeviceSearch::Stop {
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    // Ends the adb call the search is waiting for.
    ProcessStop processes;

    bool Stopping() {
        std::lock_guard guard(lock);
        return stopping;
    }

    // Sleeps; false when stopped first.
    bool Pause(int ms) {
        std::unique_lock guard(lock);
        return !changed.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping; });
    }
};

namespace {

void InvokeSetConnectionText(QObject* view, const QString& text) {
    QMetaObject::invokeMethod(view, "setConnectionText", Qt::DirectConnection,
                              Q_ARG(QString, text));
}

}  // namespace

// Marks a queued call as done when the call ran or was dropped with its receiver.
struct DeviceSearch::DoneToken {
    std::shared_ptr<Stop> stop;
    std::shared_ptr<bool> done;
    ~DoneToken() {
        {
            std::lock_guard guard(stop->lock);
            *done = true;
        }
        stop->changed.notify_all();
    }
};

QString ConnectedText(const PhoneInfo& phone, bool chinese) {
    const QString name = QStringList{phone.strManufacturer, phone.strModel}
                             .filter(QRegularExpression(QStringLiteral(R"(\S)")))
                             .join(QLatin1Char(' '));
    switch (phone.shape.mode) {
        case PhoneMode::twrp:
            return chinese ? QStringLiteral("已连接： %1（TWRP恢复模式）").arg(name)
                           : QStringLiteral("Connected: %1 (in TWRP)").arg(name);
        case PhoneMode::otherRecovery:
            return chinese ? QStringLiteral("手机处于恢复模式（不是TWRP），可通过ADB sideload刷入")
                           : QStringLiteral(
                                 "The phone is in a recovery that is not TWRP: it can take a "
                                 "package by ADB sideload");
        case PhoneMode::android:
            break;
    }
    return (chinese ? QStringLiteral("已连接： %1") : QStringLiteral("Connected: %1")).arg(name);
}

void SetConnectionText(const QString& text) {
    QObject* view = g_pBottomStatusView.load();
    if (!view) {
        return;
    }
    if (view->thread() == QThread::currentThread()) {
        InvokeSetConnectionText(view, text);
        return;
    }
    QMetaObject::invokeMethod(
        view, [view, text] { InvokeSetConnectionText(view, text); }, Qt::BlockingQueuedConnection);
}

DeviceSearch::DeviceSearch(SharedPhoneInfo& info, AutoResetEvent& shotEvent, bool chinese)
    : m_info(info), m_shotEvent(shotEvent), m_bChinese(chinese), m_stop(std::make_shared<Stop>()) {}

DeviceSearch::~DeviceSearch() {
    {
        std::lock_guard guard(m_stop->lock);
        m_stop->stopping = true;
    }
    m_stop->processes.Stop();
    m_stop->changed.notify_all();
    std::lock_guard guard(m_threadLock);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool DeviceSearch::TryBegin() {
    std::lock_guard guard(m_requestLock);
    if (m_bBusy.exchange(true)) {
        // Requests during the pause are covered by the list the search is about to read.
        m_bRerun = m_bRerun || m_bListed;
        return false;
    }
    m_bListed = false;
    m_bRerun = false;
    return true;
}

void DeviceSearch::SearchUntilCurrent() {
    ScopedProcessStop obeyStop(m_stop->processes);
    for (;;) {
        Search();
        std::lock_guard guard(m_requestLock);
        if (!m_bRerun || m_stop->Stopping()) {
            m_bBusy = false;
            return;
        }
        m_bListed = false;
        m_bRerun = false;
    }
}

void DeviceSearch::StartDeviceSearch() {
    if (!TryBegin()) {
        return;
    }
    std::lock_guard guard(m_threadLock);
    // The busy flag was clear, so an earlier thread has finished its work: joining is quick.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_thread = std::thread([this] { SearchUntilCurrent(); });
}

void DeviceSearch::AskRootAgain() {
    m_forgetConnection = true;
    StartDeviceSearch();
}

void DeviceSearch::RunSearch() {
    if (TryBegin()) {
        SearchUntilCurrent();
    }
}

bool DeviceSearch::ShowConnectionText(const QString& text) {
    QObject* view = g_pBottomStatusView.load();
    if (!view) {
        return true;
    }
    if (view->thread() == QThread::currentThread()) {
        InvokeSetConnectionText(view, text);
        return true;
    }
    // A blocking queued call that the owner can break: the user-interface thread may be the
    // one waiting in our destructor.
    auto done = std::make_shared<bool>(false);
    {
        auto token = std::make_shared<DoneToken>(DoneToken{m_stop, done});
        QMetaObject::invokeMethod(
            view, [view, text, token] { InvokeSetConnectionText(view, text); },
            Qt::QueuedConnection);
    }
    std::unique_lock guard(m_stop->lock);
    m_stop->changed.wait(guard, [&] { return *done || m_stop->stopping; });
    return !m_stop->stopping;
}

void DeviceSearch::Search() {
    m_shotEvent.Reset();
    if (!ShowConnectionText(m_bChinese ? QStringLiteral("正在搜索手机")
                                       : QStringLiteral("Looking for a phone")) ||
        !m_stop->Pause(m_pauseMs)) {
        return;
    }

    const adb::DevicesResult devices = adb::Devices();
    const QString listing = devices.run.Text();
    // A phone already in a recovery is one the jobs can use: TWRP for every job, another
    // recovery for a package by sideload.
    QList<parsers::ListedDevice> ready;
    for (const parsers::ListedDevice& d : devices.devices) {
        if (d.state == QLatin1String("device") || d.state == QLatin1String("recovery")) {
            ready << d;
        }
    }
    // With two ready phones, which one the user means is unknown: no job may take the first.
    const bool found = ready.size() == 1;
    if (m_stop->Stopping()) {
        return;
    }
    {
        std::lock_guard guard(m_requestLock);
        m_bListed = true;
    }

    PhoneInfo probed;
    ClearPhoneInfo(probed);
    if (found) {
        // A new search forgets the package chosen for the previous phone.
        m_info.SetRomPath({});
        // The probe takes a while; the strip says that a phone is there meanwhile.
        if (!ShowConnectionText(m_bChinese ? QStringLiteral("正在连接手机…")
                                           : QStringLiteral("Connecting to the phone…"))) {
            return;
        }
        const parsers::ListedDevice& phone = ready.first();
        const bool inRecovery = phone.state == QLatin1String("recovery");
        // The state is part of it: a phone in recovery is asked other things.
        const QString key = phone.transportId >= 0 ? phone.serial + QLatin1Char('#') +
                                                         QString::number(phone.transportId) +
                                                         QLatin1Char('#') + phone.state
                                                   : QString();
        if (!key.isEmpty() && key == m_connectionKey && !m_forgetConnection.exchange(false)) {
            // The same connection: what the probe learnt still holds.
            probed = m_connected;
        } else {
            m_forgetConnection = false;
            probed.strSerial = phone.serial;
            if (inRecovery) {
                ProbeRecoveryPhone(probed, RecoveryIsTwrp(phone.serial),
                                   [this] { return m_stop->Stopping(); });
            } else {
                ProbePhone(
                    probed, [this] { return m_stop->Stopping(); },
                    [this] {
                        // Magisk's su waits while its prompt is on the phone: the page says so.
                        if (m_stop->Stopping()) {
                            return;
                        }
                        m_info.SetRootPromptShown(true);
                        g_windowRegistry.Post(slotPhoneDetails, WM_PHONE_CONNECTED);
                    });
                m_info.SetRootPromptShown(false);
            }
            if (m_stop->Stopping()) {
                return;
            }
            probed.strManufacturer = probed.strManufacturer.trimmed();
            probed.strModel = probed.strModel.trimmed();
            m_connectionKey = key;
            m_connected = probed;
        }
        if (!ShowConnectionText(ConnectedText(probed, m_bChinese))) {
            return;
        }
        probed.nState = phoneConnected;
        PublishBootloaderPhone(std::nullopt);
        m_info.PublishProbe(probed);
        if (probed.shape.InRecovery()) {
            // The last frame of Android is not what a phone in recovery shows.
            m_info.SetScreenshot(CAndroidRaw());
        }
        PostAppMessage(g_pMiddleFrm.load(), WM_PHONE_CONNECTED);
        PostAppMessage(g_pBottomStatusView.load(), WM_PHONE_CONNECTED);
        g_windowRegistry.Post(slotPhoneDetails, WM_PHONE_CONNECTED);
        g_windowRegistry.Post(slotRestoreDlg, WM_PHONE_CONNECTED);
        // A recovery shows no screen the program could take.
        if (!probed.shape.InRecovery()) {
            m_shotEvent.Set();
        }
        Trace(QStringLiteral("device search: connected to %1").arg(probed.strSerial));
        return;
    }

    m_connectionKey.clear();
    m_info.SetRomPath({});
    m_info.PublishProbe(probed);
    // A phone in its bootloader is fastboot's: a state of its own, with its own page.
    const QList<BootloaderInfo> bootloader = FindBootloaderPhones();
    PublishBootloaderPhone(bootloader.size() == 1 ? std::optional(bootloader.first())
                                                  : std::nullopt);
    if (m_stop->Stopping()) {
        return;
    }
    // A phone that is listed but not ready still counts as none; the text says what to do.
    const PhoneReadiness readiness =
        bootloader.size() == 1 ? readinessBootloader : ReadinessOfListing(listing);
    if (!ShowConnectionText(AbsentConnectionText(readiness, m_bChinese))) {
        return;
    }
    PostAppMessage(g_pMiddleFrm.load(), WM_PHONE_ABSENT, quintptr(readiness));
    PostAppMessage(g_pBottomStatusView.load(), WM_PHONE_ABSENT, quintptr(readiness));
    g_windowRegistry.Post(slotRestoreDlg, WM_PHONE_ABSENT, quintptr(readiness));
    Trace(QStringLiteral("device search: no phone (%1)").arg(int(readiness)));
}

}  // namespace kf
