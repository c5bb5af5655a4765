#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kftest {

// How a phone behind the stand-in behaves. The defaults are a rooted phone of its era with
// busybox and an SD card at /mnt/sdcard.
struct PhoneOptions {
    QString state = QStringLiteral("device");  // device, offline, unauthorized, no permissions
    bool busybox = true;
    QString sdcard = QStringLiteral("/mnt/sdcard");  // /mnt/sdcard, /sdcard or none
    bool rooted = true;
    bool crlf = true;  // the phone's terminal turns LF into CR LF
    // getprop values replacing or adding to the defaults (an empty value removes one).
    QMap<QString, QString> props;
    // Further config keys (df_data=total,used,available in KB, delay_ms, ...).
    QMap<QString, QString> config;
};

// A phone of today: Android 13 on an A/B phone, toybox, the shell protocol, no framebuffer
// device, screencap (a small screen unless config says otherwise), the card at
// /storage/emulated/0 behind /sdcard, no /cache, and the su of the flavour given (magisk,
// debug, denied or none).
PhoneOptions TodayPhone(const QString& su = QStringLiteral("magisk"));

// A phone stand-in for one test: a temporary folder holding the phones, a program folder with
// adb/adb linked to the stand-in, KF_STANDIN_DIR pointing at it, and the program folder of this
// process pointed there. Restores both when it goes.
class StandIn {
public:
    StandIn();
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // The stand-in's state folder (KF_STANDIN_DIR), with a trailing '/'.
    QString Folder() const;
    // The program folder (<tmp>/prog/), with a trailing '/'.
    QString ProgramFolder() const;

    void AddPhone(const QString& serial, const PhoneOptions& options = {});
    void RemovePhone(const QString& serial);
    // The order `devices` lists the phones in (default: by name).
    void SetOrder(const QStringList& serials);
    void SetConfig(const QString& serial, const QString& key, const QString& value);
    void SetProp(const QString& serial, const QString& name, const QString& value);
    // The next adb call says that it had to start the server, as the first one after boot does.
    void StopServer();
    // Makes a running "adb track-devices" end, as it does when the adb server dies.
    void KillServer();
    // These adb commands ("devices", "shell", "push", "pull", "track-devices") never answer
    // from now on; each hanging run starts a helper process of its own.
    void Hang(const QStringList& commands);
    // Every stand-in process started so far (hang helpers included), and those still running.
    QList<pid_t> Pids() const;
    QList<pid_t> RunningPids() const;
    static bool ProcessGone(pid_t pid);
    // adb's time limits while a StandIn lives: relaxed tenfold.
    static constexpr double kRelaxedLimitScale = 10.0;

    // Files on the phone, by phone path (files of the SD card live under /sdcard/).
    QString HostPath(const QString& serial, const QString& phonePath) const;
    void WriteFile(const QString& serial, const QString& phonePath, const QByteArray& bytes);
    QByteArray ReadFile(const QString& serial, const QString& phonePath) const;
    bool Exists(const QString& serial, const QString& phonePath) const;

    // Writes nandroid.md5 into a backup folder (/sdcard/clockworkmod/backup/NAME) for the files
    // it holds now, as recovery does once a backup is complete: a file changed later makes
    // the backup damaged.
    void SealBackup(const QString& serial, const QString& name);

    // Every adb call so far, as its argument words.
    QList<QStringList> Calls() const;
    void ClearCalls();

    // Places a built program (from the build's bin folder) into the program folder, so that
    // it finds the stand-in beside itself; returns its path there.
    QString InstallProgram(const QString& name);

    // The default getprop values of a phone.
    static QMap<QString, QString> DefaultProps();

private:
    QString PhoneFolder(const QString& serial) const;
    void WriteConfig(const QString& serial, const QMap<QString, QString>& config);
    QMap<QString, QString> ReadKeyValues(const QString& path) const;
    void WriteKeyValues(const QString& path, const QMap<QString, QString>& values);

    static constexpr const char* kLimitScaleEnv = "KF_ADB_LIMIT_SCALE";
    QTemporaryDir m_tmp;
    double m_savedLimitScale = 1.0;
    QByteArray m_savedLimitEnv;
    QByteArray m_savedStandinDir;
    bool m_hadStandinDir = false;
};

}  // namespace kftest
