/*
 * Decides how a flash, backup or restore reaches the phone's recovery, from the phone's shape, the
 * method the user asked for, and what is known about TWRP on it. Each requested method has its own
 * checker that either refuses with a reason or accepts through Take; Auto tries them in a fixed
 * order of preference. The result is a RecoveryPath carrying ok, the method, flags for manual
 * sideload or TWRP's script file, and one line of Chinese and English telling the user what will
 * happen or why nothing can. Refuse leaves ok false; only Take sets it.
 */
#include "recovery/recoverypath.h"

namespace kf {
namespace {

// The first SDK level whose adbd reboots into sideload without running as root, and the first
// that knows the reboot target at all (before it the phone just restarts).
constexpr int kSdkSideloadReboot = 29;
constexpr int kSdkSideloadTarget = 23;

// Word fragments for the task, inserted into the path sentences; a value outside the three tasks
// gives an empty string.
QString TaskChinese(RecoveryTask task) {
    switch (task) {
        case RecoveryTask::Flash:
            return QStringLiteral("刷入");
        case RecoveryTask::Backup:
            return QStringLiteral("备份");
        case RecoveryTask::Restore:
            return QStringLiteral("还原");
    }
    return {};
}

QString TaskEnglish(RecoveryTask task) {
    switch (task) {
        case RecoveryTask::Flash:
            return QStringLiteral("flashing");
        case RecoveryTask::Backup:
            return QStringLiteral("backing up");
        case RecoveryTask::Restore:
            return QStringLiteral("restoring");
    }
    return {};
}

RecoveryPath Refuse(const QString& chinese, const QString& english) {
    RecoveryPath path;
    path.chinese = chinese;
    path.english = english;
    return path;
}

// Builds an accepted path; callers may append caveats to the text afterwards.
RecoveryPath Take(RecoveryMethod method, RecoveryTask task, const PhoneShape& shape) {
    RecoveryPath path;
    path.ok = true;
    path.method = method;
    switch (method) {
        case RecoveryMethod::Script:
            path.chinese = QStringLiteral("通过 ClockworkMod 恢复脚本%1").arg(TaskChinese(task));
            path.english =
                QStringLiteral("%1 through ClockworkMod's recovery script").arg(TaskEnglish(task));
            break;
        case RecoveryMethod::Twrp:
            path.chinese = QStringLiteral("通过 TWRP %1").arg(TaskChinese(task));
            path.english = QStringLiteral("%1 through TWRP").arg(TaskEnglish(task));
            break;
        case RecoveryMethod::Sideload:
            // Only sideload depends on the shape; the text says whether the phone enters sideload
            // by itself or the user must pick it from recovery's menu.
            path.manualSideload = SideloadNeedsMenu(shape);
            path.chinese = QStringLiteral("通过 ADB sideload 刷入（无需 Root）");
            path.english = QStringLiteral("flashing through ADB sideload (no root needed)");
            if (path.manualSideload) {
                path.chinese += QStringLiteral("，需在恢复模式中选择“Apply update from ADB”");
                path.english += QStringLiteral(
                    "; this phone's adbd cannot reboot into sideload: choose \"Apply update "
                    "from ADB\" in recovery");
            } else {
                path.chinese += QStringLiteral("，手机会自动进入 sideload 模式");
                path.english += QStringLiteral("; the phone enters sideload mode by itself");
            }
            break;
    }
    // The English task words are lowercase for use mid-sentence, so the first letter is raised
    // here, e.g. "flashing through TWRP" becomes "Flashing through TWRP".
    path.english[0] = path.english[0].toUpper();
    return path;
}

// The phones the ClockworkMod script was made for.
bool ScriptFits(const PhoneShape& shape) {
    // An old-style phone with an unknown recovery is counted as ClockworkMod; a newer phone must
    // name it.
    return shape.recovery == RecoveryKind::clockworkMod ||
           (shape.OldStyle() && shape.recovery == RecoveryKind::unknown);
}

RecoveryPath ScriptPath(const PhoneShape& shape, RecoveryTask task) {
    if (!ScriptFits(shape)) {
        return Refuse(QStringLiteral("恢复脚本只适用于 ClockworkMod 恢复，这部手机没有"),
                      QStringLiteral("The recovery script needs ClockworkMod recovery, which this "
                                     "phone does not have"));
    }
    // The old probe never looks: those phones all have it.
    if (!shape.OldStyle() && !shape.cacheRecovery) {
        return Refuse(QStringLiteral("这部手机没有 /cache/recovery，恢复脚本无处可放"),
                      QStringLiteral("The phone has no /cache/recovery for the recovery script"));
    }
    return Take(RecoveryMethod::Script, task, shape);
}

RecoveryPath TwrpPath(const PhoneShape& shape, RecoveryTask task, const TwrpEvidence& evidence) {
    // Only positive evidence of another recovery refuses; no evidence still lets the job try TWRP.
    if (evidence.inOtherRecovery) {
        return Refuse(QStringLiteral("这部手机的Recovery不是TWRP"),
                      QStringLiteral("The phone's recovery is not TWRP"));
    }
    // Live, TWRP's own adb runs as root: the phone needs none. The job makes sure of TWRP
    // before it sends anything.
    RecoveryPath path = Take(RecoveryMethod::Twrp, task, shape);
    // With neither evidence, the text warns that the phone reboots into recovery first and that
    // nothing changes if that is not TWRP.
    if (!evidence.seen && !evidence.inTwrpNow) {
        path.chinese += QStringLiteral("（先重启到恢复模式确认是TWRP；不是则不做任何改动）");
        path.english += QStringLiteral(
            " (the phone reboots into recovery first; if that is not TWRP nothing is changed)");
    }
    return path;
}

RecoveryPath TwrpScriptPath(const PhoneShape& shape, RecoveryTask task,
                            const TwrpEvidence& evidence) {
    // Being in TWRP now is not enough here; only having seen TWRP in recovery during this run
    // counts.
    if (!evidence.seen) {
        return Refuse(
            QStringLiteral("只有确认手机装有TWRP（本次在恢复模式中见过）才能使用TWRP脚本"),
            QStringLiteral("TWRP's script file needs a phone known to run TWRP (seen "
                           "in recovery during this run)"));
    }
    // The English message is capitalised in place because the task word starts it, e.g. "Backing
    // up through TWRP needs root…".
    if (!shape.Rooted()) {
        return Refuse(QStringLiteral("通过 TWRP %1需要 Root：TWRP 的脚本只能以 Root 权限放到手机上")
                          .arg(TaskChinese(task)),
                      QStringLiteral("%1 through TWRP needs root: only root may put TWRP's script "
                                     "in place")
                          .arg(TaskEnglish(task))
                          .replace(0, 1, TaskEnglish(task).left(1).toUpper()));
    }
    RecoveryPath path = Take(RecoveryMethod::Twrp, task, shape);
    path.twrpScriptFile = true;
    path.chinese += QStringLiteral("（TWRP脚本）");
    path.english += QStringLiteral(" (TWRP's script file)");
    return path;
}

RecoveryPath SideloadPath(const PhoneShape& shape, RecoveryTask task) {
    // Backup and restore are refused, and the text points to TWRP.
    if (task != RecoveryTask::Flash) {
        return Refuse(
            QStringLiteral("ADB sideload 只能刷入，不能%1；%1需要 TWRP").arg(TaskChinese(task)),
            QStringLiteral("ADB sideload can only flash; %1 needs TWRP").arg(TaskEnglish(task)));
    }
    return Take(RecoveryMethod::Sideload, task, shape);
}

}  // namespace

std::optional<MethodRequest> ParseMethodRequest(const QString& word) {
    if (word == QLatin1String("auto")) {
        return MethodRequest::Auto;
    }
    if (word == QLatin1String("script")) {
        return MethodRequest::Script;
    }
    if (word == QLatin1String("twrp")) {
        return MethodRequest::Twrp;
    }
    if (word == QLatin1String("sideload")) {
        return MethodRequest::Sideload;
    }
    if (word == QLatin1String("twrp-script")) {
        return MethodRequest::TwrpScript;
    }
    return std::nullopt;
}

QString MethodName(RecoveryMethod method) {
    switch (method) {
        case RecoveryMethod::Script:
            return QStringLiteral("script");
        case RecoveryMethod::Twrp:
            return QStringLiteral("twrp");
        case RecoveryMethod::Sideload:
            return QStringLiteral("sideload");
    }
    return {};
}

bool SideloadNeedsMenu(const PhoneShape& shape) {
    // A phone already in a recovery takes the package from recovery's own menu.
    return shape.mode == PhoneMode::otherRecovery ||
           shape.sdk > 0 && (shape.sdk < kSdkSideloadTarget ||
                             (shape.sdk < kSdkSideloadReboot && shape.su != SuFlavour::adbdRoot));
}

RecoveryPath ChooseRecoveryPath(const PhoneShape& shape, MethodRequest request, RecoveryTask task,
                                const TwrpEvidence& evidence) {
    // An explicit request goes to its own checker, which may refuse; Auto falls through to the
    // order below.
    switch (request) {
        case MethodRequest::Script:
            return ScriptPath(shape, task);
        case MethodRequest::Twrp:
            return TwrpPath(shape, task, evidence);
        case MethodRequest::TwrpScript:
            return TwrpScriptPath(shape, task, evidence);
        case MethodRequest::Sideload:
            return SideloadPath(shape, task);
        case MethodRequest::Auto:
            break;
    }
    // Being in TWRP now wins even over evidence of another recovery; having seen TWRP counts only
    // when no other recovery has been seen.
    if (evidence.inTwrpNow || (evidence.seen && !evidence.inOtherRecovery)) {
        return TwrpPath(shape, task, evidence);
    }
    if (ScriptFits(shape) && !evidence.inOtherRecovery) {
        return ScriptPath(shape, task);
    }
    // Only a flash gets here with no usable TWRP or script path, and sideload always accepts a
    // flash.
    if (task == RecoveryTask::Flash) {
        RecoveryPath path = SideloadPath(shape, task);
        // A TWRP folder on the card is only a hint: the flash still goes by sideload, and the text
        // names --method twrp as the choice.
        if (shape.recovery == RecoveryKind::twrp) {
            path.chinese += QStringLiteral("；手机上有TWRP文件夹，如装有TWRP也可选择通过TWRP刷入");
            path.english += QStringLiteral(
                "; the card has a TWRP folder: if the phone has TWRP, --method twrp uses it");
        }
        return path;
    }
    // A backup or restore on a card with a TWRP folder goes through TwrpPath, whose caveat text
    // says it checks for TWRP before it changes anything.
    if (shape.recovery == RecoveryKind::twrp && !evidence.inOtherRecovery) {
        return TwrpPath(shape, task, evidence);
    }
    // Reached only for backup or restore, since a flash always returned above; the English wording
    // follows that.
    return Refuse(QStringLiteral("这部手机无法%1：需要 TWRP（原厂恢复只能通过 ADB sideload 刷入）")
                      .arg(TaskChinese(task)),
                  QStringLiteral("This phone cannot be %1: that needs TWRP (a stock "
                                 "recovery only takes packages by ADB sideload)")
                      .arg(task == RecoveryTask::Backup ? QStringLiteral("backed up")
                                                        : QStringLiteral("restored")));
}

}  // namespace kf
