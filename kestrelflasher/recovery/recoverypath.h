#pragma once

#include <QString>
#include <optional>

#include "devicelink/phoneinfo.h"
#include "recovery/recoveryverdict.h"
#include "recovery/twrp/twrpdetect.h"

namespace kf {

// The ways a flash, backup or restore reaches the phone's recovery.
enum class RecoveryMethod {
    Script,    // ClockworkMod's extendedcommand in /cache/recovery, with root
    Twrp,      // TWRP, run live through its `twrp` command once the phone is in it
    Sideload,  // the stock recovery takes the package over adb; flash only, no root
};

// What the user asked for: a method, or whatever fits the phone.
// TwrpScript: TWRP's openrecoveryscript file, for a phone known to run TWRP.
enum class MethodRequest { Auto, Script, Twrp, Sideload, TwrpScript };

// "auto", "script", "twrp", "sideload", "twrp-script"; nothing for anything else.
std::optional<MethodRequest> ParseMethodRequest(const QString& word);
QString MethodName(RecoveryMethod method);

// The path a job takes, or why none can work on this phone.
struct RecoveryPath {
    bool ok = false;
    RecoveryMethod method = RecoveryMethod::Script;
    // Sideload where adbd may refuse `reboot sideload` (Android 9 and older without root): the
    // phone goes to recovery and the user picks "Apply update from ADB" there.
    bool manualSideload = false;
    // TWRP: through the script file rather than live.
    bool twrpScriptFile = false;
    QString chinese;  // one line: the path and why, or why nothing works
    QString english;
    QString Text(bool chinese) const { return chinese ? this->chinese : english; }
};

// Sideload on a phone whose adbd cannot reboot into it (before Android 6 the target is unknown;
// Android 6-9 need adbd as root): the user picks "Apply update from ADB" in recovery.
bool SideloadNeedsMenu(const PhoneShape& shape);

// Chooses from what the probe learnt of the phone and what is known of its recovery. The
// ClockworkMod path stays the one for the phones it was made for (an old-style phone, or
// ClockworkMod named as recovery). `auto` takes TWRP only with evidence (seen in recovery this
// run, or the phone is in it now); TWRP's folder on the card alone leaves a flash to sideload
// and offers TWRP as a choice; a backup or restore, which only TWRP can do there, goes the TWRP
// way, which makes sure of TWRP before it changes anything. Sideload needs nothing but can
// only flash.
RecoveryPath ChooseRecoveryPath(const PhoneShape& shape, MethodRequest request, RecoveryTask task,
                                const TwrpEvidence& evidence = {});

}  // namespace kf
