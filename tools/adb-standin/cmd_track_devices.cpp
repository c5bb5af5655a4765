#include <QFile>
#include <QThread>

#include "standin.h"

namespace standin {
namespace {

QString DeviceList(const Invocation& inv) {
    QString list;
    for (const Phone& phone : Phones(inv)) {
        list += phone.Serial() + QLatin1Char('\t') + phone.ListedState() + QLatin1Char('\n');
    }
    return list;
}

// Prints the device list at once and again on every change, each as four hex digits of length
// and the list, as adb's server reports it. Ends when the test kills the "server" by creating
// <dir>/server-killed.
int TrackDevices(const Invocation& inv) {
    QString last;
    bool first = true;
    for (;;) {
        QFile killed(inv.stateFolder + QStringLiteral("server-killed"));
        if (killed.exists()) {
            killed.remove();
            return 1;
        }
        const QString list = DeviceList(inv);
        if (first || list != last) {
            const QByteArray bytes = list.toLocal8Bit();
            OutBytes(QByteArray::number(bytes.size(), 16).rightJustified(4, '0') + bytes);
            last = list;
            first = false;
        }
        QThread::msleep(50);
    }
}

const RegisterCommand registerTrackDevices("track-devices", TrackDevices);

}  // namespace
}  // namespace standin
