#include "recovery/getmobilefilesize.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include "devicelink/util.h"
#include "platform/appmessage.h"
#include "platform/trace.h"
#include "recovery/notifytarget.h"

namespace kf {
namespace {

constexpr int kPollPauseMs = 500;

bool Matches(const QString& text, const QRegularExpression& re) {
    return re.match(text).hasMatch();
}

// Where the date of an `ls -l` line begins, found by its shape: toolbox prints "2011-06-01
// 14:03", busybox "Jun  1 14:03" or "Jun  1  2011". -1 when the line has no date.
qsizetype DateField(const QStringList& fields) {
    static const QRegularExpression isoDate(QStringLiteral(R"(^\d{4}-\d\d-\d\d$)"));
    static const QRegularExpression clock(QStringLiteral(R"(^\d\d?:\d\d$)"));
    static const QRegularExpression month(
        QStringLiteral(R"(^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)$)"));
    static const QRegularExpression day(QStringLiteral(R"(^\d\d?$)"));
    static const QRegularExpression year(QStringLiteral(R"(^\d{4}$)"));
    // Mode, owner and group (and a link count in busybox) come first: the size is field 3 at
    // the earliest, the date field 4.
    for (qsizetype i = 4; i + 1 < fields.size(); ++i) {
        if (Matches(fields[i], isoDate) && Matches(fields[i + 1], clock)) {
            return i;
        }
        if (i + 2 < fields.size() && Matches(fields[i], month) && Matches(fields[i + 1], day) &&
            (Matches(fields[i + 2], clock) || Matches(fields[i + 2], year))) {
            return i;
        }
    }
    return -1;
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

void CGetMobileFileSize::SetStallLimit(int limitMs, std::function<void()> onStall) {
    m_stallLimitMs = limitMs;
    m_onStall = std::move(onStall);
}

void CGetMobileFileSize::Run() {
    // The copy counts as moving from its start; any growth on the phone restarts the clock.
    QElapsedTimer sinceGrowth;
    sinceGrowth.start();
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
        const QString size = ParseListedSize(AdbListLong(m_strSerial, m_strPhonePath));
        if (!size.isEmpty()) {
            m_pTarget->Post(WM_JOB_PROGRESS, 0, qintptr(size.toLongLong()));
            if (size.toLongLong() > largest) {
                largest = size.toLongLong();
                sinceGrowth.restart();
            }
        }
        if (!stalled && m_onStall && m_stallLimitMs > 0 && sinceGrowth.hasExpired(m_stallLimitMs)) {
            stalled = true;
            m_bStalled = true;
            m_onStall();
        }
    }
    Trace(QStringLiteral("CGetMobileFileSize exit"));
}

QString CGetMobileFileSize::ParseListedSize(const QString& listing) {
    // Owners and groups may be names or numbers, so which field holds the size follows from
    // the line's shape: it is the field just before the date.
    static const QRegularExpression mode(QStringLiteral(R"(^[-dlcbps][-rwxsStT]{9}[.+@]?$)"));
    static const QRegularExpression digits(QStringLiteral(R"(^\d+$)"));
    const QString line = listing.section(QLatin1Char('\n'), 0, 0);
    const QStringList fields =
        line.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    if (fields.isEmpty() || !Matches(fields[0], mode)) {
        return {};
    }
    const qsizetype date = DateField(fields);
    if (date < 0 || !Matches(fields[date - 1], digits)) {
        return {};
    }
    Trace(fields[date - 1] + QLatin1Char('\n'));
    return fields[date - 1];
}

}  // namespace kf
