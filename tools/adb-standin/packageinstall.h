#pragma once

#include <zip.h>

#include <QByteArray>
#include <QStringList>

#include "standin.h"

namespace standin {

// The entry's bytes (up to 1 MB); a null array when there is no such entry.
QByteArray ReadZipEntry(zip_t* archive, const char* name);

// The first assert(...) of an updater-script whose getprop comparisons all fail on this phone, as
// written; empty when every assert holds or names no property.
QString FailedDeviceAssert(const Phone& phone, const QString& script);

// What an installer made of a package on this phone.
struct PackageInstall {
    int status = 0;     // 0 installed, 1 error (refused), 2 corrupt (not a package)
    QStringList lines;  // what it printed: its ui_print and abort texts, E: lines
};

// Installs a package as a phone of today does: the zip must hold an installer; the metadata's
// pre-device and the updater-script's assert on ro.product.device must name this phone;
// abort("...") fails it. On success the build props take the metadata's post-* values and the
// host path is recorded in the phone's "installed".
PackageInstall InstallPackage(Phone& phone, const QString& hostZip, const QString& phonePath);

// Writes one getprop value into the phone's props file.
void SetProp(Phone& phone, const QString& name, const QString& value);

// Appends to a phone file (made with its folders when missing).
bool AppendPhoneFile(const Phone& phone, const QString& phonePath, const QByteArray& bytes);

}  // namespace standin
