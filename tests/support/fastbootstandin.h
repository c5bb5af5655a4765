#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/standin.h"

namespace kftest {

// The bootloader of one stand-in phone on 127.0.0.1, reached by the real fastboot client with
// -s tcp:127.0.0.1:PORT. Links the system's fastboot into the stand-in's program folder as
// fastboot/fastboot. The phone is the stand-in's: put it in its bootloader with config
// state=bootloader (or adb reboot bootloader).
class FastbootStandIn {
public:
    FastbootStandIn(StandIn& standIn, const QString& serial);
    ~FastbootStandIn();
    FastbootStandIn(const FastbootStandIn&) = delete;
    FastbootStandIn& operator=(const FastbootStandIn&) = delete;

    // Only the client: the system's fastboot as fastboot/fastboot in the program folder.
    static void LinkClient(StandIn& standIn);

    // The client's serial for this phone: tcp:127.0.0.1:PORT.
    QString Serial() const { return m_serial; }
    // Every command the bootloader received, in order ("getvar:all", "download:0000a000", "boot").
    QStringList Commands() const;
    // The image the last `boot` started, or the last one flashed to a partition; empty if none.
    QByteArray Booted() const;
    QByteArray Flashed(const QString& partition) const;

private:
    QString m_phoneFolder;
    QString m_serial;
    QProcess m_server;
};

// An unlocked phone of today in its bootloader: A/B without a recovery partition.
PhoneOptions TodayPhoneInBootloader(bool unlocked = true);

}  // namespace kftest
