#pragma once

#include <QByteArray>
#include <QString>

namespace kftest {

// An Android boot image as mkbootimg lays it out, for header versions 0-4.
struct BootImageSpec {
    int version = 2;
    quint32 pageSize = 2048;  // versions 0-2; 3 and 4 use 4096
    quint32 kernelSize = 3000;
    quint32 ramdiskSize = 5000;
    QByteArray board;    // versions 0-2: the 16-byte name field
    QByteArray cmdline;  // "twrp" in it marks a TWRP build for the stand-in
};
QByteArray MakeBootImage(const BootImageSpec& spec = {});
// A TWRP build for the phone `board` (empty: no name).
QByteArray MakeTwrpImage(const QByteArray& board = {});
// Writes bytes to a file; false when it could not.
bool WriteBytes(const QString& path, const QByteArray& bytes);

}  // namespace kftest
