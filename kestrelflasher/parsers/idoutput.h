#pragma once

#include <QString>

namespace kf::parsers {

// What `id`, `su -c id` or `su 0 id` answered.
enum class IdAnswer {
    root,         // uid=0(root) ...
    notRoot,      // an id line with another uid (su to another user, the plain shell)
    denied,       // "Permission denied" (Magisk's refusal or time-out), "not allowed to su"
    noSu,         // "su: inaccessible or not found", "su: not found"
    rejectedArg,  // AOSP su: "invalid uid/gid '-c'"
    unknown,      // anything else: no answer, a cut answer, adb's complaint
};

IdAnswer ParseIdAnswer(const QString& output);

// The SELinux context of an id line ("u:r:magisk:s0"); empty without one.
QString IdContext(const QString& output);

}  // namespace kf::parsers
