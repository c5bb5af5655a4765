#pragma once

#include <QString>
#include <QtGlobal>

// A Content-Range value: "bytes FIRST-LAST/TOTAL" (TOTAL may be "*") or, for 416,
// "bytes */TOTAL".
struct FCContentRange {
    bool valid = false;
    bool unsatisfied = false;                  // the "*/TOTAL" form
    qint64 first = -1, last = -1, total = -1;  // total -1: unknown

    qint64 Length() const { return last - first + 1; }
    // A part of a resource that goes on after it.
    bool EndsBeforeTotal() const { return valid && !unsatisfied && total >= 0 && last + 1 < total; }
};

FCContentRange ParseContentRange(const QString& text);
