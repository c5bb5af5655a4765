#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "devicelink/phoneinfo.h"
#include "parsers/twrplog.h"

namespace kf {

// A gzip file's content (TWRP keeps its log gzipped after the reboot). Stops with complete =
// false at damaged or cut data, keeping what came before; output beyond maxBytes is an error.
struct GunzipResult {
    QByteArray data;
    bool complete = false;
    QString error;
};
GunzipResult Gunzip(const QByteArray& gz, qint64 maxBytes = 64 * 1024 * 1024);

// TWRP's log as the phone holds it: /tmp/recovery.log while it is in TWRP (read through its
// root shell), else the gzipped copy kept after the reboot (/cache/recovery/log.gz, or
// /data/recovery/log.gz without /cache), pulled into the private temp folder and unpacked.
// complete is false with the reason in error when it could not be read whole. Runs adb:
// worker threads only.
struct TwrpLogRead {
    QString text;
    bool complete = false;
    QString error;
};
// The kept log belongs to the system user: where the shell may not pull it, a rooted phone
// gives it through su; otherwise it is unreadable, with adb's reason.
TwrpLogRead ReadTwrpLog(const QString& serial, bool inRecovery, bool cachePresent,
                        SuFlavour su = SuFlavour::none);

}  // namespace kf
