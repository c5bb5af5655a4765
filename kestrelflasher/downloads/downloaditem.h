#pragma once

#include <QString>

namespace kf {

// What identifies the version of a resource that a partial file holds, from the first answer:
// a resume is sent with If-Range and must match it.
struct CResourceValidator {
    QString etag;
    QString lastModified;
    qint64 totalLength = 0;  // the resource's full length; 0 when unknown

    bool IsEmpty() const { return etag.isEmpty() && lastModified.isEmpty() && totalLength == 0; }
    bool operator==(const CResourceValidator&) const = default;
};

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
    CResourceValidator validator;
};

}  // namespace kf
