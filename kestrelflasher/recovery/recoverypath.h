#pragma once

#include <QString>
#include <optional>

#include "devicelink/phoneinfo.h"
#include "recovery/recoveryverdict.h"

namespace kf {

// The ways a flash, backup or restore reaches the phone's recovery.
enum class RecoveryMethod {
    Script,    // ClockworkMod's extendedcommand in /cache/recovery, with root
    Twrp,      // TWRP's openrecoveryscript, put in place with root
    Sideload,  // the stock recovery takes the package over adb; flash only, no root
};

// What the user asked for: a method, or whatever fits the phone.
enum class MethodRequest { Auto, Script, Twrp, Sideload };

// "auto", "script", "twrp", "sideload"; nothing for anything else.
std::optional<MethodRequest> ParseMethodRequest(const QString& word);
QString MethodName(RecoveryMethod method);

// The path a job takes, or why none can work on this phone.
struct RecoveryPath {
    bool ok = false;
    RecoveryMethod method = RecoveryMethod::Script;
    // Sideload where adbd may refuse `reboot sideload` (Android 9 and older without root): the
    // phone goes to recovery and the user picks "Apply update from ADB" there.
    bool manualSideload = false;
    QString chinese;  // one line: the path and why, or why nothing works
    QString english;
    QString Text(bool chinese) const { return chinese ? this->chinese : english; }
};

// Chooses from what the probe learnt of the phone. The ClockworkMod path stays the one for the
// phones it was made for (an old-style phone, or ClockworkMod named as recovery); TWRP needs
// root; sideload needs nothing but can only flash.
RecoveryPath ChooseRecoveryPath(const PhoneShape& shape, MethodRequest request, RecoveryTask task);

}  // namespace kf
