#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "devicelink/adbclient.h"

// What every recovery path asks of adb, on the adb module's verbs. The jobs judge adb's text
// (stdout, stderr, and adb's own "error: ..." line for a run that gave no answer), so each of
// these returns adb::Result::Text().
namespace kf {

// A slow phone (a 2011 one busy with its card) may take seconds to answer a look; a limit of
// one second reads its late answer as a wrong one. A run without an answer is tried once more.
constexpr adb::Limit kCheckLimit{8000, 8000};

// Whether adb's output is its own "no answer within N s" (the run passed its limit).
bool AdbGaveNoAnswer(const QString& output);

// A shell command that checks the phone, with kCheckLimit.
QString CheckShell(const QString& serial, const QStringList& words);

// `ls -l PATH` the same way, for the size check of a copy.
QString CheckListLong(const QString& serial, const QString& phonePath);

// A shell command that changes the phone (mkdir, cp, rm, a TWRP statement).
QString ChangeShell(const QString& serial, const QStringList& words, adb::Limit limit = adb::kSlow);

// Removes one file on the phone; empty when it worked.
QString RemovePhoneFile(const QString& serial, const QString& phonePath);

// The card folder the packages are copied to, with its trailing slash.
QString PhoneAppFolder();
// Makes the app folder, then copies the file to it under its own name; adb's text.
QString PushToAppFolder(const QString& serial, const QString& localPath);
// Copies the file into /cache/recovery/; adb's text.
QString PushToRecoveryCache(const QString& serial, const QString& localPath);

// `adb reboot [target]` (empty: Android); what adb said, empty when it worked.
QString RebootPhone(const QString& serial, const QString& target = {});

// Waits until adb lists the phone in `state` (at most limitMs, scaled as adb's limits are);
// false when it did not, or when `stopped` says so.
bool WaitForPhoneState(const QString& serial, const QString& state, int limitMs,
                       const std::function<bool()>& stopped);

}  // namespace kf
