#include "recovery/getmobilefilesize.h"

#include "devicelink/util.h"
#include "platform/appmessage.h"
#include "platform/trace.h"
#include "recovery/notifytarget.h"

namespace kf {
namespace {

constexpr int kPollPauseMs = 500;

bool IsNumberField(const QString& field) {
    for (const QChar c : field) {
        if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char(' ')) {
            return false;
        }
    }
    return true;
}

}  // namespace

CGetMobileFileSize::~CGetMobileFileSize() {
    Stop();
}

void CGetMobileFileSize::Start() {
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { Run(); });
    }
}

void CGetMobileFileSize::Stop() {
    m_bPolling = false;
    m_wake.Set();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CGetMobileFileSize::Run() {
    while (m_bPolling) {
        if (m_strSerial.isEmpty() || !m_pTarget) {
            m_bPolling = false;
            break;
        }
        m_wake.Wait(kPollPauseMs);
        if (!m_bPolling) {
            break;
        }
        const QString size = ParseListedSize(AdbListLong(m_strSerial, m_strPhonePath));
        if (size.isEmpty()) {
            continue;
        }
        m_pTarget->Post(WM_JOB_PROGRESS, 0, qintptr(size.toLongLong()));
    }
    Trace(QStringLiteral("CGetMobileFileSize exit"));
}

QString CGetMobileFileSize::ParseListedSize(const QString& listing) {
    QString text = listing;
    while (text.contains(QLatin1String("  "))) {
        text.replace(QLatin1String("  "), QLatin1String(" "));
    }
    const QStringList fields = text.split(QLatin1Char(' '));
    const QString field3 = fields.value(3);
    if (IsNumberField(field3)) {
        Trace(field3 + QLatin1Char('\n'));
        return field3;
    }
    const QString field4 = fields.value(4);
    if (IsNumberField(field4)) {
        Trace(field4 + QLatin1Char('\n'));
        return field4;
    }
    return {};
}

}  // namespace kf
