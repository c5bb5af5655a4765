#pragma once

#include <QObject>
#include <QStringList>
#include <array>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace kf {

// Device arrivals and removals from udev, for the classes of devices whose coming and going
// may mean a phone came or went. Lives on the user-interface thread.
class DeviceNotifier : public QObject {
    Q_OBJECT

public:
    struct DeviceClass {
        const char* name;
        const char* subsystem;
    };
    // The eight device classes, in the order they are registered.
    static const std::array<DeviceClass, 8>& Classes();
    // Only arrival and removal start a search; udev's other actions (change, bind, ...) do not.
    static bool StartsSearch(const QByteArray& action);

    explicit DeviceNotifier(QObject* parent = nullptr);
    ~DeviceNotifier() override;

    // Registers every class. Returns the system's reason for each failure, each text once:
    // empty when all went well. A class that failed sends nothing; the others work on.
    QStringList Start();

signals:
    void deviceChanged();

private:
    void OnReadable();

    struct udev* m_udev = nullptr;
    struct udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace kf
