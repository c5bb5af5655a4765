#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "parsers/adbdevices.h"
#include "platform/processrunner.h"

// One function per adb verb. Each runs adb/adb beside the program with a time limit that fits
// slow phones; a run that gives no answer within its limit is tried once more with a longer
// one before anything is concluded. Results are typed: what the phone printed on stdout, on
// stderr, and the command's exit status where adb carries it (the shell protocol). Callable
// from any thread, several at once; runs obey the thread's ProcessStop.
namespace kf::adb {

// Time limits in milliseconds, before AdbLimitScale() is applied.
struct Limit {
    int first;  // the first try
    int retry;  // the one retry after a time-out; 0: none
};
constexpr Limit kQuick{3000, 10000};      // getprop, ls, df, id, readlink
constexpr Limit kState{20000, 0};         // devices, get-state (may start adb's server)
constexpr Limit kSlow{20000, 40000};      // mkdir, rm, reboot
constexpr Limit kSuPrompt{15000, 0};      // su: a grant prompt waits 10 s for the user
constexpr Limit kTransfer{kInfinite, 0};  // push, sideload: as long as it takes
constexpr Limit kPull{60000, 0};          // pull of a framebuffer or a log
constexpr Limit kCapture{10000, 20000};   // exec-out screencap

// How one run of adb ended.
struct Result {
    RunOutcome outcome = RunOutcome::NotStarted;
    int exitCode = -1;  // adb's exit status; with the shell protocol that of the phone's command
    QByteArray out;     // stdout as printed
    QByteArray err;     // stderr as printed
    int limitMs = 0;    // the limit of the last try, scaled

    bool TimedOut() const { return outcome == RunOutcome::TimedOut; }
    bool Stopped() const { return outcome == RunOutcome::Stopped; }
    // Exited with status 0.
    bool Succeeded() const { return outcome == RunOutcome::Exited && exitCode == 0; }
    QString Out() const;  // stdout decoded, ends of lines kept
    QString Err() const;
    // stdout then stderr, with a line saying so when adb gave no answer or was stopped: the
    // text to show or to judge with the older readers of adb's complaints.
    QString Text() const;
};

// What a shell command answered. `exitKnown` is true where the phone's shell carries the
// command's status (Android 7+); on older phones only the text can tell.
struct ShellResult : Result {
    bool exitKnown = false;
    // The answer, trimmed, when the command succeeded (status 0 where known) and printed it
    // on stdout: empty otherwise, and the reason traced.
    QString Answer() const;
};

// `adb devices -l`: every listed phone with its state and transport id.
struct DevicesResult {
    Result run;
    QList<parsers::ListedDevice> devices;
    bool Ok() const { return run.outcome == RunOutcome::Exited; }
};
DevicesResult Devices();

// `adb -s SERIAL get-state`: device, recovery, sideload, bootloader, ...; empty when the phone
// is not listed (the reason in *error).
QString GetState(const QString& serial, QString* error = nullptr);

// `adb -s SERIAL shell WORDS...`; each word reaches the phone's shell as written (quote any
// word from outside with QuoteForPhoneShell). shellProtocol: the phone carries the exit code.
ShellResult Shell(const QString& serial, const QStringList& words, bool shellProtocol,
                  Limit limit = kQuick);

// `adb -s SERIAL exec-out WORDS...`: raw bytes, no terminal (Android 5+).
Result ExecOut(const QString& serial, const QStringList& words, Limit limit = kCapture);

// Called with the bytes sent so far and the file's size, from the calling thread.
using Progress = std::function<void(qint64 sent, qint64 total)>;

// `adb -s SERIAL push LOCAL REMOTE`; paths go as they are. Completed only when adb says the
// file was pushed and reports no error.
struct TransferResult {
    Result run;
    bool completed = false;
    QString error;  // adb's error line when not completed
};
TransferResult Push(const QString& serial, const QString& localPath, const QString& phonePath,
                    const Progress& progress = {});
TransferResult Pull(const QString& serial, const QString& phonePath, const QString& localPath,
                    Limit limit = kPull);

// `adb -s SERIAL reboot [TARGET]` (recovery, bootloader, sideload, sideload-auto-reboot, or
// empty for a plain restart). Accepted: adb exited 0 and printed nothing but its server's
// start-up lines; else `error` holds the first line that says why.
struct RebootResult {
    Result run;
    bool accepted = false;
    QString error;
};
RebootResult Reboot(const QString& serial, const QString& target);

// `adb -s SERIAL sideload FILE`; progress as bytes of the package.
Result Sideload(const QString& serial, const QString& packagePath, const Progress& progress = {});

// `adb -s SERIAL wait-for-STATE`: true once the phone is in that state within the limit.
bool WaitFor(const QString& serial, const QString& state, int limitMs);

}  // namespace kf::adb
