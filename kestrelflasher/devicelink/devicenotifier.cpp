/*
 * Watches udev, or the kernel's own netlink events when no udev daemon runs, for devices of a
 * fixed list of subsystems, and emits deviceChanged when any of them is added or removed. Start
 * opens the udev context and monitor and registers each distinct subsystem once. It then enables
 * receiving and hands the monitor's descriptor to a QSocketNotifier, whose wake-ups reach
 * OnReadable. A second Start returns at once with no reasons. The destructor frees the notifier
 * first, then the monitor, then the context.
 */
#include "devicelink/devicenotifier.h"

#include <libudev.h>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include "platform/trace.h"

namespace kf {
namespace {

// The C library's text for an errno value, decoded with the local 8-bit codec.
QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Several subsystems failing for the same cause report that cause only once.
void AddOnce(QStringList& reasons, const QString& reason) {
    if (!reasons.contains(reason)) {
        reasons << reason;
    }
}

}  // namespace

// Two entries share "tty", so Start registers seven subsystem filters, not eight.
const std::array<DeviceNotifier::DeviceClass, 8>& DeviceNotifier::Classes() {
    static const std::array<DeviceClass, 8> classes{{
        {"USB device", "usb"},
        {"disk", "block"},
        {"HID device", "hid"},
        {"network adapter", "net"},
        {"COM port", "tty"},
        {"serial enumerator", "tty"},
        {"parallel port", "parport"},
        {"parallel class", "printer"},
    }};
    return classes;
}

bool DeviceNotifier::StartsSearch(const QByteArray& action) {
    return action == "add" || action == "remove";
}

DeviceNotifier::DeviceNotifier(QObject* parent) : QObject(parent) {}

DeviceNotifier::~DeviceNotifier() {
    delete m_notifier;
    if (m_monitor) {
        udev_monitor_unref(m_monitor);
    }
    if (m_udev) {
        udev_unref(m_udev);
    }
}

QStringList DeviceNotifier::Start() {
    QStringList reasons;
    if (m_monitor) {
        return reasons;
    }
    m_udev = udev_new();
    if (!m_udev) {
        // udev_new may fail without setting errno; ENOMEM is reported then.
        AddOnce(reasons, Reason(errno ? errno : ENOMEM));
        return reasons;
    }
    // Without the udev daemon (a container, a minimal system) listen to the kernel's own
    // events instead; where even those never come, the adb tracker still sees phones.
    const bool daemon = QFileInfo::exists(QStringLiteral("/run/udev/control"));
    m_monitor = udev_monitor_new_from_netlink(m_udev, daemon ? "udev" : "kernel");
    if (!m_monitor) {
        AddOnce(reasons, Reason(errno ? errno : EPROTONOSUPPORT));
        return reasons;
    }
    QList<QByteArray> added;
    for (const DeviceClass& c : Classes()) {
        // Skips the second "tty" entry, since a repeated filter adds nothing.
        if (added.contains(c.subsystem)) {
            continue;
        }
        const int rc =
            udev_monitor_filter_add_match_subsystem_devtype(m_monitor, c.subsystem, nullptr);
        // The call returns a negative errno. That subsystem is left out while the rest are still
        // tried.
        if (rc < 0) {
            AddOnce(reasons, Reason(-rc));
            continue;
        }
        added << c.subsystem;
    }
    // With no filter at all, receiving is never enabled and no notifier exists, so deviceChanged
    // never fires; the reasons say why.
    if (added.isEmpty()) {
        return reasons;
    }
    if (const int rc = udev_monitor_enable_receiving(m_monitor); rc < 0) {
        // A result of -1 puts the cause in errno; any other negative value carries it directly.
        AddOnce(reasons, Reason(rc == -1 ? errno : -rc));
        return reasons;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &DeviceNotifier::OnReadable);
    Trace(QStringLiteral("device notifications from %1 events")
              .arg(daemon ? QStringLiteral("udev") : QStringLiteral("kernel")));
    return reasons;
}

void DeviceNotifier::OnReadable() {
    // Drain everything that is waiting: one plug-in gives a burst of events, and the search's
    // busy flag already folds a burst into one search.
    bool changed = false;
    // The loop ends when the monitor returns null, meaning no event is left to take.
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        const char* action = udev_device_get_action(device);
        // An event may carry no action, and such an event is ignored.
        if (action && StartsSearch(QByteArray(action))) {
            changed = true;
        }
        udev_device_unref(device);
    }
    if (changed) {
        emit deviceChanged();
    }
}

}  // namespace kf
