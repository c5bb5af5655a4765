#pragma once

#include <QByteArrayView>
#include <QString>

#include "capture/androidraw.h"
#include "parsers/screencapheader.h"

namespace kf {

// Converts screencap's raw output into the screenshot, past any lines of text before it (a
// phone with several displays warns first); `shot` keeps its picture on failure.
bool LoadScreencapRaw(QByteArrayView data, CAndroidRaw& shot, QString* error = nullptr);

}  // namespace kf
