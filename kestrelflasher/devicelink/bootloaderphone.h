#pragma once

#include <QList>
#include <QStringList>
#include <optional>

#include "devicelink/fastbootclient.h"

namespace kf {

// Phones in their bootloader: USB ones `fastboot devices` lists, network ones named in the
// settings file ([fastboot] network=) and `extra`. Network devices that do not answer are left
// out. Nothing when fastboot is not beside the program.
QList<BootloaderInfo> FindBootloaderPhones(const QStringList& extra = {});

// The phone in its bootloader that the device search found last (exactly one, else none), for
// the window's bootloader page. Callable from any thread.
void PublishBootloaderPhone(const std::optional<BootloaderInfo>& phone);
std::optional<BootloaderInfo> CurrentBootloaderPhone();

}  // namespace kf
