#include "recovery/getmobilefilesize.h"

#include "parsers/lsoutput.h"

#include <QRegularExpression>

#include "devicelink/util.h"
#include "platform/appmessage.h"
#include "platform/trace.h"
#include "recovery/notifytarget.h"

namespace kf {
namespace {

constexpr int kPollPauseMs = 500;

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
    // Only the first line: a listing of one file.
    const std::optional<parsers::LsEntry> entry =
        parsers::ParseLsLongOne(listing.section(QLatin1Char('\n'), 0, 0));
    if (!entry || entry->size < 0) {
        return {};
    }
    return QString::number(entry->size);
}

}  // namespace kf
