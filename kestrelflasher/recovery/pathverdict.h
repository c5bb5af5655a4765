#pragma once

#include "recovery/packagemetadata.h"
#include "recovery/recoveryverdict.h"
#include "recovery/twrp/twrplogread.h"

namespace kf {

// TWRP's and sideload's own judgements as the one verdict the windows and the command line
// show, the reason kept in errors.
RecoveryVerdict VerdictFromTwrp(const TwrpVerdict& twrp);
RecoveryVerdict VerdictFromSideload(const SideloadVerdict& sideload);

}  // namespace kf
