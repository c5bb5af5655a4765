#pragma once

#include "standin.h"

namespace standin {

// The phone's recovery kind (config recovery=cwm|twrp|stock, default cwm).
QString RecoveryKind(const Phone& phone);

// TWRP starting: runs /cache/recovery/openrecoveryscript (or /data/cache/recovery/... without
// /cache) one line at a time, stopping at the first that fails, and logs to /tmp/recovery.log.
// True when it reboots back to Android (the script ran through): the log then moves to
// /cache/recovery/log.gz (or /data/recovery/log.gz). False when it stays in recovery.
bool RunTwrp(Phone& phone);

}  // namespace standin
