#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kf {

// A slow phone (a 2011 one busy with its card) may take seconds to answer a look; a limit of
// one second reads its late answer as a wrong one.
constexpr int kCheckAdbLimit = 8000;

// Whether adb's output is its own "no answer within N s" (the run passed its limit).
bool AdbGaveNoAnswer(const QString& output);

// A shell command that checks the phone, with a limit that fits a slow phone; a run that got
// no answer in time is tried once more before anyone draws a conclusion from it.
QString CheckShell(const QString& serial, const QStringList& words);

// `ls -l PATH` the same way, for the size check of a copy.
QString CheckListLong(const QString& serial, const QString& phonePath);

// `adb reboot [target]` (empty: Android); what adb said, empty when it worked.
QString RebootPhone(const QString& serial, const QString& target = {});

// Waits until adb lists the phone in `state` (at most limitMs, scaled as adb's limits are);
// false when it did not, or when `stopped` says so.
bool WaitForPhoneState(const QString& serial, const QString& state, int limitMs,
                       const std::function<bool()>& stopped);

}  // namespace kf
