/*
 * Implements the screenshot command. It probes only the parts of the phone's shape that the
 * capture needs, then takes one frame through ScreenCaptureThread::CapturePhone. The frame is
 * saved with SaveScreenshotFile, and the file, the frame's size and the serial are printed.
 */
#include <QTextStream>

#include "capture/bitmapfile.h"
#include "capture/screencapturethread.h"
#include "command.h"
#include "devicelink/adbclient.h"
#include "devicelink/phoneinfo.h"
#include "devicelink/util.h"
#include "recoveryrun.h"

namespace kfcli {
namespace {

int Screenshot(const QStringList& arguments) {
    QStringList args = arguments;
    const qsizetype dashS = args.indexOf(QStringLiteral("-s"));
    // Accepts exactly FILE, or FILE together with "-s SERIAL". For example, ["shot.png","-s","X"]
    // passes with size 3, while ["-s"] with a file fails because it has size 2.
    if (args.size() != (dashS >= 0 ? 3 : 1) || (dashS >= 0 && dashS + 1 >= args.size())) {
        return Fail(QStringLiteral("usage: screenshot FILE [-s SERIAL]"), 2);
    }
    QString serial;
    if (const auto failed = ChoosePhone(args, &serial)) {
        return *failed;
    }
    const QString path = args.value(0);
    // Only what the capture needs: how the phone gives its screen, and its maker's byte order.
    kf::PhoneShape shape = kf::ShapeForSdk(kf::ProbeSdk(serial));
    // The display is probed after the shape is built from the SDK level, since the probe takes the
    // shape.
    shape.displayId = kf::ProbeFirstDisplay(serial, shape);
    // The manufacturer is asked for only on old-style shapes. Otherwise an empty maker is passed
    // to the capture.
    const QString maker =
        shape.OldStyle()
            ? kf::adb::Shell(serial,
                             {QStringLiteral("getprop"), QStringLiteral("ro.product.manufacturer")},
                             false)
                  .Answer()
            : QString();
    kf::CAndroidRaw shot;
    QString error;
    if (!kf::ScreenCaptureThread::CapturePhone(shape, serial, maker, shot, &error)) {
        return Fail(QStringLiteral("cannot capture the screen of %1: %2").arg(serial, error));
    }
    if (!kf::SaveScreenshotFile(shot.Image(), path, &error)) {
        return Fail(error);
    }
    // One substitution: a '%' in the file name is printed as it is.
    QTextStream(stdout) << QStringLiteral("%1: %2 x %3 screenshot of %4\n")
                               .arg(path, QString::number(shot.Image().width()),
                                    QString::number(shot.Image().height()), serial);
    return 0;
}

const RegisterCommand registerScreenshot(
    {"screenshot", "FILE [-s SERIAL]",
     "save one screenshot of the phone: BMP for a .bmp name, else PNG", Screenshot});

}  // namespace
}  // namespace kfcli
