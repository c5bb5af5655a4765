/*
 * Detects TWRP by asking the phone in two ways, and remembers for the life of the process each
 * serial found in TWRP. The evidence functions combine that memory with the phone's current mode
 * or the mode on record.
 */
#include "recovery/twrp/twrpdetect.h"

#include <mutex>
#include <set>

#include "devicelink/util.h"
#include "recovery/flashsession.h"
#include "recovery/recoveryadb.h"

namespace kf {
namespace {

// Shared by every calling thread; the lock guards each lookup and insert.
std::mutex g_seenLock;
std::set<QString> g_seen;

// Shell output holding any of these phrases is treated as an error message rather than an answer.
bool Complaint(const QString& said) {
    return said.contains(QLatin1String("not found")) ||
           said.contains(QLatin1String("inaccessible")) ||
           said.contains(QLatin1String("Permission denied")) ||
           said.contains(QLatin1String("error:"));
}

}  // namespace

bool RecoveryIsTwrp(const QString& serial) {
    const QString version =
        CheckShell(serial, {QStringLiteral("getprop"), QStringLiteral("ro.twrp.version")});
    // An empty property falls through to the twrp command as a second test.
    bool twrp = !Complaint(version) && !version.trimmed().isEmpty();
    if (!twrp) {
        // An ORS command that changes nothing; any other recovery has no such command.
        const QString said = CheckShell(serial, {QStringLiteral("twrp"), QStringLiteral("print"),
                                                 QStringLiteral("KestrelFlasher")});
        twrp = !Complaint(said) && !said.trimmed().isEmpty();
    }
    if (twrp) {
        NoteTwrpSeen(serial);
    }
    return twrp;
}

bool TwrpSeen(const QString& serial) {
    std::lock_guard guard(g_seenLock);
    return g_seen.count(serial) > 0;
}

void NoteTwrpSeen(const QString& serial) {
    std::lock_guard guard(g_seenLock);
    g_seen.insert(serial);
}

TwrpEvidence EvidenceOfRecord(const PhoneInfo& phone) {
    TwrpEvidence evidence;
    evidence.inTwrpNow = phone.shape.mode == PhoneMode::twrp;
    evidence.inOtherRecovery = phone.shape.mode == PhoneMode::otherRecovery;
    evidence.seen = evidence.inTwrpNow || TwrpSeen(phone.strSerial.trimmed());
    return evidence;
}

TwrpEvidence LookForTwrp(const QString& serial) {
    TwrpEvidence evidence;
    // Outside recovery both current-mode flags stay false, and only the remembered sighting
    // counts.
    if (ListedPhoneState(serial) == QLatin1String("recovery")) {
        evidence.inTwrpNow = RecoveryIsTwrp(serial);
        evidence.inOtherRecovery = !evidence.inTwrpNow;
    }
    evidence.seen = TwrpSeen(serial);
    return evidence;
}

}  // namespace kf
