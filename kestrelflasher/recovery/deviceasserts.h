#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kf {

// One comparison of an updater-script's device assert: getprop("PROP") == "VALUE".
struct DeviceAssert {
    QString property;  // ro.product.device or ro.build.product
    QString value;
};

// The device comparisons inside the script's assert(...) statements, in the form packages
// use (comparisons joined with ||). Other statements are never looked at, let alone run.
QList<DeviceAssert> ParseDeviceAsserts(const QString& updaterScript);

// True when the package has no device asserts or one of them holds for this phone.
bool DeviceAssertsAccept(const QList<DeviceAssert>& asserts, const QString& productDevice,
                         const QString& buildProduct);

// The models a package is made for, for a refusal ("bravo, passion").
QStringList AssertedModels(const QList<DeviceAssert>& asserts);

}  // namespace kf
