#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class QProcess;

namespace kf {

// Watches the adb server's own device list ("adb track-devices" through the adb tool beside
// the program). udev never sees a phone whose owner accepts the debugging prompt after it was
// plugged in, a phone over TCP or an emulator; adb does. Restarts itself with a growing pause
// when adb is missing or its server dies, and never spins. Lives on the user-interface thread.
class AdbDeviceTracker : public QObject {
    Q_OBJECT

public:
    explicit AdbDeviceTracker(QObject* parent = nullptr);
    ~AdbDeviceTracker() override;

    void Start();
    void Stop();

    // The pause before a restart starts at firstMs and doubles up to maxMs; it starts over
    // after a run that lasted a while.
    void SetBackoff(int firstMs, int maxMs);
    // How many times adb was started so far, and whether a device list has come in yet.
    int Launches() const { return m_launches; }
    bool HasList() const { return m_haveList; }

    // Takes the complete length-prefixed lists ("%04x" then that many bytes) out of the front of
    // a stream and leaves a partial one in it. malformed: the stream is not such lists.
    static QList<QByteArray> TakeLists(QByteArray& stream, bool& malformed);

signals:
    void deviceChanged();

private:
    void Launch();
    void OnOutput();
    void OnEnded();
    // Kills the tracker's process group while its leader has not been reaped.
    void EndGroup(QProcess* process);

    QProcess* m_process = nullptr;
    pid_t m_group = 0;
    QTimer m_restart;
    QElapsedTimer m_runTime;
    QByteArray m_stream;
    QByteArray m_lastList;
    bool m_haveList = false;
    bool m_running = false;
    int m_firstDelayMs = 1000;
    int m_maxDelayMs = 60000;
    int m_delayMs = 1000;
    int m_launches = 0;
};

}  // namespace kf
