#pragma once

#include <QString>

#include "devicelink/phoneinfo.h"

namespace kf {

// Whether the phone, now in a recovery (adb state `recovery`), runs TWRP: its `ro.twrp.version`
// or its `twrp` command answers. A phone found so is noted as seen in TWRP. Runs adb.
bool RecoveryIsTwrp(const QString& serial);

// TWRP was seen on this phone in a recovery during this run of the program: the evidence that
// lets `auto` choose TWRP. A TWRP folder on the card alone is none (it outlives a return to
// stock, and TWRP is often only booted, never installed).
bool TwrpSeen(const QString& serial);
void NoteTwrpSeen(const QString& serial);

// What is known of the phone's recovery beyond the probe's look at the card.
struct TwrpEvidence {
    bool seen = false;             // TWRP seen this run (now included)
    bool inTwrpNow = false;        // adb lists the phone in `recovery`, and it is TWRP
    bool inOtherRecovery = false;  // in `recovery`, and it is not TWRP
};
// What the window's record of the phone says, without asking it: TWRP seen this run, and the
// recovery the device search found the phone in.
TwrpEvidence EvidenceOfRecord(const PhoneInfo& phone);
// Looks at the phone's state now (and, in a recovery, whether it is TWRP). Runs adb.
TwrpEvidence LookForTwrp(const QString& serial);

}  // namespace kf
