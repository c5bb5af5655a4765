#pragma once

#include <QList>
#include <QStringList>
#include <optional>

#include "devicelink/bootloaderphone.h"

namespace kfcli {

// The phone in its bootloader to work on: the one "-s SERIAL" names (taken out of the
// arguments), else the only one found. The exit code (with the reason printed) otherwise.
std::optional<int> ChooseBootloaderPhone(QStringList& args, kf::BootloaderInfo* info);

// True when fastboot reaches this serial: a network device, or one fastboot lists.
bool InBootloader(const QString& serial);
// True when adb lists a phone that adb can drive (running Android, recovery or sideload).
bool AdbLists();

// A phone in its bootloader as `info` shows it: the fields getvar told, as lines or JSON.
// Nothing when the arguments (-s SERIAL, or none) do not name a phone in its bootloader: then
// `info` asks adb as before.
std::optional<int> BootloaderInfoCommand(const QStringList& args, bool json);

// "-s SERIAL" taken out of the arguments; an exit code when -s has no value.
std::optional<int> TakeSerial(QStringList& args, QString* serial);

}  // namespace kfcli
