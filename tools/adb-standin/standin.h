#pragma once

// A stand-in for the adb client: it answers the command lines the program sends from a phone
// folder instead of a phone. Commands and phone-shell tools register themselves from their own
// files, so a new one is a new file.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace standin {

// --- output, written at once and unbuffered so stdout and stderr keep their order on one pipe.
void Out(const QString& text);
void Err(const QString& text);
void OutBytes(const QByteArray& bytes);

// One phone: <KF_STANDIN_DIR>/phones/<serial>/ with config, props and root/.
class Phone {
public:
    Phone(const QString& serial, const QString& folder);

    const QString& Serial() const { return m_serial; }
    // The phone's own folder, with a trailing '/'.
    const QString& Folder() const { return m_folder; }

    // config is key=value, one a line; '#' starts a comment.
    QString Config(const QString& key, const QString& fallback = {}) const;
    bool Flag(const QString& key, bool fallback) const;
    int Number(const QString& key, int fallback) const;
    void SetConfig(const QString& key, const QString& value);

    // device, offline, unauthorized or no permissions; offline until the time in offline_until (ms
    // since the epoch), as a phone is while it reboots.
    QString State() const;
    // The state as `devices` prints it: "no permissions" gains adb's advice.
    QString ListedState() const;
    // False once the phone has left the bus (attached=0): adb no longer lists it.
    bool Attached() const { return Flag(QStringLiteral("attached"), true); }
    bool Rooted() const { return Flag(QStringLiteral("rooted"), true); }
    // A phone of today (config kind=today): toybox, the shell protocol, no framebuffer device,
    // screencap, the card at /storage/emulated/0 behind /sdcard.
    bool Today() const { return Config(QStringLiteral("kind")) == QLatin1String("today"); }
    // Where the SD card is mounted: /mnt/sdcard (with /sdcard linked to it), /sdcard or none.
    QString SdcardMount() const;

    // getprop value; empty when unknown.
    QString Prop(const QString& name) const;
    QMap<QString, QString> Props() const;

    // Cleans a phone path (absolute, no . or ..); empty when it is not absolute.
    static QString CleanPath(const QString& phonePath);
    // The host file that backs a phone path, or nothing when the path cannot exist on this
    // phone (no SD card there). Files of the card always live in root/sdcard/.
    std::optional<QString> HostPath(const QString& phonePath) const;
    // False where the adb shell user may not look without root (/data, /cache).
    bool MayRead(const QString& phonePath) const;

private:
    QString m_serial;
    QString m_folder;
    QMap<QString, QString> m_config;
};

// One run of the stand-in.
struct Invocation {
    QString stateFolder;  // KF_STANDIN_DIR with a trailing '/'
    QString serial;       // from -s; empty when none was given
    QString command;      // the first word after the global options
    QStringList args;     // the words after the command
};

// A reboot ends a connection: the next one has a new transport id and a cold getprop.
void StartNewConnection(Phone& phone);
// config getprop_first_delay_ms: the first getprop of a connection waits this long.
void DelayFirstGetprop(Phone& phone);

// All phones in the order `devices` lists them: the order file if present, else by name.
QList<Phone> Phones(const Invocation& inv);
std::optional<Phone> FindPhone(const Invocation& inv, const QString& serial);

// How adb reports that it cannot reach the phone: shell, remount and reboot say it on stderr;
// push and pull on stdout behind "adb: error: failed to get feature set:".
enum class ErrorStyle { Plain, Transfer };
// The phone a phone command goes to (-s, or the only one attached), in state device. Prints
// adb's error and gives nothing otherwise.
std::optional<Phone> TargetPhone(const Invocation& inv, ErrorStyle style);

// --- the phone's shell

class ShellSession {
public:
    explicit ShellSession(Phone& phone);
    Phone& phone;
    bool root = false;  // inside `su`

    // Output of the phone's terminal: LF becomes CR LF (unless config crlf=0), and the
    // phone's errors come out on the same stream as its output.
    void Print(const QString& text);
    void PrintBytes(QByteArray bytes);
    // The phone's complaints: on stderr where the shell protocol keeps it apart (phones of
    // today), else on the terminal with the output. exec-out mixes them into stdout.
    void PrintError(const QString& text);
    bool rawStream = false;  // exec-out: one stream, no terminal
    // Runs one command line as the phone's shell would: words split at blanks, '...' and "..."
    // and backslash quoting, commands joined by ';' or '&&'. Returns the last exit status.
    int Run(const QString& line);
    // Runs one tool by its words (words[0] is its name).
    int RunTool(const QStringList& words);
};

// --- registries

using CommandFn = int (*)(const Invocation& inv);
using ShellToolFn = int (*)(ShellSession& shell, const QStringList& words);

struct RegisterCommand {
    RegisterCommand(const char* name, CommandFn fn);
};
// A shell tool; busybox applets register as "busybox NAME" and fall back to the plain tool.
struct RegisterShellTool {
    RegisterShellTool(const char* name, ShellToolFn fn);
};

CommandFn FindCommand(const QString& name);
ShellToolFn FindShellTool(const QString& name);

}  // namespace standin
