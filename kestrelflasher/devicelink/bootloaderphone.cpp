/*
 * Lists the phones that answer in fastboot mode, and keeps the one chosen bootloader phone where
 * any thread can publish and read it under a mutex.
 */
#include "devicelink/bootloaderphone.h"

#include <QFileInfo>
#include <mutex>

#include "market/marketurls.h"
#include "platform/knownfolders.h"

namespace kf {
namespace {

// Guards g_phone; both the publish and the read copy it while holding the lock.
std::mutex g_lock;
std::optional<BootloaderInfo> g_phone;

}  // namespace

QList<BootloaderInfo> FindBootloaderPhones(const QStringList& extra) {
    QList<BootloaderInfo> phones;
    // Without an executable fastboot tool the list is empty and fastboot is never called.
    if (!QFileInfo(FastbootToolPath()).isExecutable()) {
        return phones;
    }
    QStringList serials;
    for (const FastbootListed& listed : FastbootDevices()) {
        serials << listed.serial;
    }
    // USB-listed serials come first; network and extra serials are added only when not already
    // present, so none is queried twice.
    for (const QString& serial : FastbootNetworkDevices(MarketSettingsPath()) + extra) {
        if (!serials.contains(serial)) {
            serials << serial;
        }
    }
    for (const QString& serial : serials) {
        BootloaderInfo info;
        // A serial whose information cannot be read is left out of the result.
        if (ReadBootloaderInfo(serial, &info)) {
            phones << info;
        }
    }
    return phones;
}

void PublishBootloaderPhone(const std::optional<BootloaderInfo>& phone) {
    std::lock_guard guard(g_lock);
    g_phone = phone;
}

std::optional<BootloaderInfo> CurrentBootloaderPhone() {
    std::lock_guard guard(g_lock);
    return g_phone;
}

}  // namespace kf
