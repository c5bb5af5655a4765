#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/processrunner.h"

namespace kf {

// One entry per match, in the order found; each entry holds groups 0..N (empty for a group that
// took no part).
using MatchList = QList<QStringList>;

// Time limits of the adb operations, in milliseconds. Past its limit adb is ended with what it
// started, and the output gains adb-style "error: ..." line so that every caller sees a failure.
constexpr int kShortAdbLimit = 1000;  // listings, df and the probe's queries
constexpr int kLongAdbLimit = 20000;  // devices (may start adb's server), mkdir, reboot, rm
// Copies (push) have no limit: a package takes as long as it takes; stopping ends them.

// Every limit is multiplied by this factor, which starts as $KF_ADB_LIMIT_SCALE (default 1):
// tests stretch the limits on a loaded machine or shrink them to see one run out.
double AdbLimitScale();
void SetAdbLimitScale(double factor);
// A limit with the factor applied; kInfinite stays so.
int ScaledAdbLimit(int ms);

// --- adb operations. Each runs adb/adb beside the program; results are judged by the text adb
// printed, never by its exit code. Callable from any thread, several at once.

QString AdbDevices();
// The folder names of an `ls -l` of a backup folder (toolbox or busybox form), in the phone's
// order. False when the phone or adb answered with a complaint instead of a listing (its text in
// *error); no folder at all is no backups.
bool ParseBackupListing(const QString& output, QStringList& backups, QString* error = nullptr);
// Runs "adb -s SERIAL shell WORDS..." where each word reaches the phone's shell as written; use
// QuoteForPhoneShell for any word that came from outside.
QString AdbShell(const QString& serial, const QStringList& words, int timeoutMs);

// True when a push or pull summary says the transfer completed.
bool AdbTransferCompleted(const QString& output);

// True when adb's output says that the phone it was sent to has gone: offline, not found,
// no longer authorised or no longer accessible.
bool AdbSaysPhoneGone(const QString& output);

// --- the device list

// What keeps the first listed phone from being used. The values travel as wParam of
// WM_PHONE_ABSENT.
enum PhoneReadiness {
    readinessNoPhone = 0,        // nothing listed, or a state we have no advice for
    readinessUnauthorized = 1,   // the phone has not allowed this computer yet
    readinessNoPermissions = 2,  // this user may not open the USB device (udev rule missing)
    readinessOffline = 3,        // listed, but not answering
    readinessRecovery = 4,       // in its recovery
    readinessSideload = 5,       // waiting for a package to be sideloaded
    readinessRescue = 6,         // in rescue mode
    readinessBootloader = 7,     // in its bootloader
    readinessSeveral = 8,        // more than one phone is ready: which one is meant is unclear
};

struct ListedPhone {
    QString serial;
    QString state;  // device, offline, unauthorized, "no permissions (...)", recovery, ...
};
// Every phone line of `adb devices`, in order.
QList<ListedPhone> ParseDeviceList(const QString& devicesOutput);
// Why no phone of this listing is usable: several ready phones, else the state of the first
// listed phone.
PhoneReadiness ReadinessOfListing(const QString& devicesOutput);
// The status strip's text for a missing or not ready phone, in the window's language (Chinese)
// or English.
QString AbsentConnectionText(PhoneReadiness readiness, bool chinese);

// --- parsers and text helpers

// The serials of the phones in state device, in order.
bool ParseDeviceSerials(const QString& devicesOutput, QStringList& serials);
// Multi-line, CR LF aware find-all.
bool RegexFindAll(const QString& text, const QString& pattern, MatchList& matches);
QString FileNameFromPath(const QString& path);
void SplitText(const QString& text, const QString& separator, QStringList& pieces);
QString FormatKilobytes(double kilobytes);
QString FormatKilobytesText(const QString& text);
// The number a text starts with, as C's atof reads it; 0 for an empty text.
double KilobytesFromText(const QString& text);
// Quotes one word for the phone's POSIX shell so that it stays one word, whatever it holds.
QString QuoteForPhoneShell(const QString& word);

}  // namespace kf
