#pragma once

#include <QString>

namespace kf {

// One download as the market page and the downloads table know it.
struct CDownloadItem {
    enum State { stateStopped = 0, stateDownloading = 1, stateComplete = 2 };

    int id = -1;  // row id; -1 until the row exists
    int state = stateStopped;
    QString title;
    QString version;
    QString description;
    QString url;       // the key in the store
    QString filetime;  // the page's own text, handed back unchanged
    QString _data;     // full path of the local file
};

}  // namespace kf
