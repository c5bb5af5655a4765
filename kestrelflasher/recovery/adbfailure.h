#pragma once

#include <QString>

namespace kf {

// adb's own reason for a failed command, from its first error line, without the command's
// wording around it: "remote Permission denied", "remote couldn't create file: No space left on
// device", "device offline", "protocol failure". Empty when adb printed no error.
QString AdbFailureReason(const QString& adbOutput);

// What such a reason means to a phone owner ("the phone is not rooted", "the SD card is full",
// "the phone is gone"...); empty for a reason we cannot explain.
QString AdbFailureMeaning(const QString& reason);

// The reason and its meaning for a message: "REASON (MEANING)", or the reason alone; empty when
// adb printed no error. Every job failure that comes from adb is worded by this.
QString DescribeAdbFailure(const QString& adbOutput);

}  // namespace kf
