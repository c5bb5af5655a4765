#pragma once

#include <QString>
#include <optional>

namespace kfcli {

// The exit code of a failure when adb/adb is not beside the program (the error is printed).
std::optional<int> RequireAdbTool();
// Why `adb devices` gave no phone to work with, for the one-line error.
QString NoPhoneReason(const QString& devicesOutput);

}  // namespace kfcli
