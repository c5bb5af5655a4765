/*
 * Turns TWRP's log verdict and a sideload's verdict into the one RecoveryVerdict shown elsewhere.
 * TWRP's Done and NotRun return with no errors, while Failed and Unknown keep their reasons. A
 * sideload verdict of any outcome carries its text in both English and Chinese.
 */
#include "recovery/pathverdict.h"

namespace kf {

RecoveryVerdict VerdictFromTwrp(const TwrpVerdict& twrp) {
    RecoveryVerdict verdict;
    switch (twrp.outcome) {
        case RecoveryOutcome::Done:
            verdict.outcome = RecoveryVerdict::Succeeded;
            return verdict;
        case RecoveryOutcome::Failed:
            verdict.outcome = RecoveryVerdict::Failed;
            verdict.errors = twrp.lines;
            break;
        case RecoveryOutcome::NotRun:
            verdict.outcome = RecoveryVerdict::NotRun;
            return verdict;
        case RecoveryOutcome::Unknown:
            verdict.outcome = RecoveryVerdict::Unreadable;
            break;
    }
    // Reached only for Failed and Unknown. A Failed with no log lines, or an Unknown, falls back
    // to the single reason.
    if (verdict.errors.isEmpty() && !twrp.reason.isEmpty()) {
        verdict.errors << twrp.reason;
    }
    return verdict;
}

RecoveryVerdict VerdictFromSideload(const SideloadVerdict& sideload) {
    RecoveryVerdict verdict;
    switch (sideload.outcome) {
        case SideloadOutcome::Installed:
            verdict.outcome = RecoveryVerdict::Succeeded;
            break;
        case SideloadOutcome::NotInstalled:
            verdict.outcome = RecoveryVerdict::Failed;
            break;
        case SideloadOutcome::Unknown:
            verdict.outcome = RecoveryVerdict::Unreadable;
            break;
    }
    // Set for every outcome, Installed too.
    verdict.errors << SideloadVerdictText(sideload);
    verdict.errorsChinese << SideloadVerdictText(sideload, true);
    return verdict;
}

}  // namespace kf
