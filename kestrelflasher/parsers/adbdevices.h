#pragma once

#include <QList>
#include <QString>

namespace kf::parsers {

// One phone line of `adb devices` or `adb devices -l`.
struct ListedDevice {
    QString serial;   // "(no serial number)" as adb prints it for a phone without one
    QString state;    // device, offline, unauthorized, "no permissions (...); see [...]", ...
    QString devpath;  // usb:1-1 (with -l; empty when not printed)
    QString product;  // product:, model:, device: fields of -l; empty when not printed
    QString model;    // spaces come as '_' from adb
    QString device;
    qint64 transportId = -1;  // transport_id: of -l; -1 when not printed
};

// Every phone line, in order. adb's own lines (the header, the server's start-up lines, empty
// lines) are left out. Reads the plain form (serial TAB state), the -l form (serial padded to
// 22 columns, the state, then key:value fields with transport_id last) and the first -l form
// (serial TAB devpath TAB state).
QList<ListedDevice> ParseAdbDevices(const QString& output);

}  // namespace kf::parsers
