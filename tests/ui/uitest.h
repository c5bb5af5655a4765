#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

// WaitFor: the event loop until a condition holds.
#include "support/testservers.h"

namespace kftest {

// The widget as drawn, at the screen's pixel density (1 in the tests).
QImage Grab(QWidget* widget);
// Saves a picture of the widget into the build's screenshot folder; returns the file's path.
QString SaveScreenshot(QWidget* widget, const QString& name);
// Sends a left press (and optionally moves and a release) to a widget at a local point.
void Press(QWidget* widget, QPoint at);
void Drag(QWidget* widget, QPoint from, QPoint to);
inline QColor Pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// Confirms the job confirmation a press opened below `owner` (the wizard's or a dialog's
// "confirmJob" box); false when none is open.
bool ConfirmJob(QWidget* owner);

}  // namespace kftest
