#include <QTextStream>

#include "capture/bitmapfile.h"
#include "capture/screencapturethread.h"
#include "command.h"
#include "devicelink/util.h"

namespace kfcli {
namespace {

int Screenshot(const QStringList& args) {
    if (args.size() != 1) {
        return Fail(QStringLiteral("usage: screenshot FILE.bmp"), 2);
    }
    QStringList serials;
    if (!kf::ParseDeviceSerials(kf::AdbDevices(), serials)) {
        return Fail(QStringLiteral("no phone connected"));
    }
    const QString serial = serials.first().trimmed();
    const QString maker =
        kf::AdbShell(serial, {QStringLiteral("getprop"), QStringLiteral("ro.product.manufacturer")},
                     kf::kShortAdbLimit)
            .trimmed();
    kf::CAndroidRaw shot;
    QString error;
    if (!kf::ScreenCaptureThread::CaptureOnce(serial, maker, shot, &error)) {
        return Fail(QStringLiteral("cannot capture the screen of %1: %2").arg(serial, error));
    }
    if (!kf::SaveBitmapToFile(shot.Image(), args[0], kf::DisplayBitsPerPixel(), &error)) {
        return Fail(error);
    }
    // One substitution: a '%' in the file name is printed as it is.
    QTextStream(stdout) << QStringLiteral("%1: %2 x %3 screenshot of %4\n")
                               .arg(args[0], QString::number(shot.Image().width()),
                                    QString::number(shot.Image().height()), serial);
    return 0;
}

const RegisterCommand registerScreenshot({"screenshot", "FILE.bmp",
                                          "save one screenshot of the first phone as a BMP file",
                                          Screenshot});

}  // namespace
}  // namespace kfcli
