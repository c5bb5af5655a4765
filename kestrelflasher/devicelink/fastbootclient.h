#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "parsers/fastbootvars.h"
#include "platform/processrunner.h"

namespace kf {

// Time limits of the fastboot verbs, in milliseconds, scaled like adb's (AdbLimitScale). The
// client itself never gives up: it waits for a device that is not there and for a reply that
// never comes, so every call ends at the program's own limit, its process group killed.
constexpr int kFastbootQueryLimit = 10000;    // devices, getvar, get_unlock_ability
constexpr int kFastbootCommandLimit = 20000;  // reboot, erase, set_active
// Sending an image: this much, and one more second for every MiB of the image.
constexpr int kFastbootSendBaseLimit = 60000;

// One client run.
struct FastbootRun {
    RunOutcome outcome = RunOutcome::NotStarted;
    QString output;  // everything it printed (the client writes its words to stderr)
    FastbootResult result;
    bool Ok() const { return outcome == RunOutcome::Exited && result.ok; }
    // Why it failed, with the client's own words kept ("FAILED (remote: '...')").
    QString Failure(bool chinese) const;
};

// USB phones in the bootloader (`fastboot devices`); network ones are never listed.
QList<FastbootListed> FastbootDevices();
FastbootRun FastbootGetvar(const QString& serial, const QString& name,
                           std::optional<QString>* value);
FastbootRun FastbootGetvarAll(const QString& serial, FastbootVars* vars);
FastbootRun FastbootFlash(const QString& serial, const QString& partition, const QString& image);
FastbootRun FastbootBoot(const QString& serial, const QString& image);
FastbootRun FastbootErase(const QString& serial, const QString& partition);
// target: "" (the system), "bootloader" or "recovery".
FastbootRun FastbootReboot(const QString& serial, const QString& target);
FastbootRun FastbootSetActive(const QString& serial, const QString& slot);
// The bootloader's "get_unlock_ability: N" (1: it may be unlocked); nothing when it did not say.
FastbootRun FastbootGetUnlockAbility(const QString& serial, std::optional<int>* ability);

// Network devices named in the settings file ([fastboot] network=tcp:HOST:PORT, ...), each as
// the client's serial "tcp:HOST:PORT"; malformed entries are left out.
QStringList FastbootNetworkDevices(const QString& settingsPath);
// "tcp:HOST:PORT" or "udp:HOST:PORT" with a port from 1 to 65535.
bool IsFastbootNetworkSerial(const QString& serial);

// True when a network device answers fastboot's TCP greeting within the limit (scaled). The
// client waits for ever for one that does not, so discovery asks this first.
bool FastbootNetworkAnswers(const QString& serial, int limitMs = 2000);

// What a phone in its bootloader says of itself.
struct BootloaderInfo {
    QString serial;    // what the client is given with -s (USB serial or tcp:HOST:PORT)
    QString serialno;  // the phone's own serial (adb's, once it runs Android or recovery)
    QString product;
    std::optional<bool> unlocked;  // nothing when it did not say
    QString currentSlot;           // a, b; empty on a phone without slots
    int slotCount = 0;
    QString bootloaderVersion;
    bool recoveryPartition = false;
    qint64 bootSize = -1;      // partition-size of boot (of the current slot); -1 unknown
    qint64 recoverySize = -1;  // likewise of recovery
    qint64 maxDownload = -1;
    bool AB() const { return slotCount > 1; }
};
BootloaderInfo BootloaderInfoFromVars(const QString& serial, const FastbootVars& vars);
// getvar all; false (with the reason) when the phone did not answer.
bool ReadBootloaderInfo(const QString& serial, BootloaderInfo* info, QString* failure = nullptr);

}  // namespace kf
