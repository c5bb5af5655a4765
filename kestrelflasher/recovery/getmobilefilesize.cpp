/*
 * Polls the size of a file on the phone on a thread of its own while a copy runs. Each readable
 * size is posted to the notify target as progress. A stall callback fires if the size stops
 * growing. Setters must be called before Start, because Run reads the serial, path, target and
 * stall limit without locking. Stop or the destructor ends the thread.
 */
#include "recovery/getmobilefilesize.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include "devicelink/util.h"
#include "parsers/lsoutput.h"
#include "platform/appmessage.h"
#include "platform/trace.h"
#include "recovery/notifytarget.h"
#include "recovery/recoveryadb.h"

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

// The flag is cleared before the wake so that the loop, woken from its pause, sees false at its
// next check. The destructor calls Stop so the thread is joined before the members go.
void CGetMobileFileSize::Stop() {
    m_bPolling = false;
    m_wake.Set();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CGetMobileFileSize::SetStallLimit(int limitMs, std::function<void()> onStall) {
    m_stallLimitMs = limitMs;
    m_onStall = std::move(onStall);
}

void CGetMobileFileSize::Run() {
    // The copy counts as moving from its start; any growth on the phone restarts the clock.
    QElapsedTimer sinceGrowth;
    sinceGrowth.start();
    // Records the largest size seen. Progress is posted on every readable poll, but only a bigger
    // size restarts the stall clock. The clock runs from thread start, so a file that never shows
    // up also stalls.
    qint64 largest = -1;
    bool stalled = false;
    while (m_bPolling) {
        if (m_strSerial.isEmpty() || !m_pTarget) {
            m_bPolling = false;
            break;
        }
        m_wake.Wait(kPollPauseMs);
        if (!m_bPolling) {
            break;
        }
        const QString size = ParseListedSize(CheckListLong(m_strSerial, m_strPhonePath));
        if (!size.isEmpty()) {
            m_pTarget->Post(WM_JOB_PROGRESS, 0, qintptr(size.toLongLong()));
            if (size.toLongLong() > largest) {
                largest = size.toLongLong();
                sinceGrowth.restart();
            }
        }
        // The stall fires only once. For example, with a 30000 ms limit and the size held at
        // 1048576, onStall runs once, then polling continues until Stop.
        if (!stalled && m_onStall && m_stallLimitMs > 0 && sinceGrowth.hasExpired(m_stallLimitMs)) {
            stalled = true;
            m_bStalled = true;
            m_onStall();
        }
    }
    Trace(QStringLiteral("CGetMobileFileSize exit"));
}

QString CGetMobileFileSize::ParseListedSize(const QString& listing) {
    // Only the first line: a listing of one file.
    const std::optional<parsers::LsEntry> entry =
        parsers::ParseLsLongOne(listing.section(QLatin1Char('\n'), 0, 0));
    // A missing entry or a negative size yields empty text, so Run posts nothing for that poll.
    if (!entry || entry->size < 0) {
        return {};
    }
    return QString::number(entry->size);
}

}  // namespace kf
