#pragma once

#include <QUrl>

namespace kf {

// Whether a page command may come from a main frame that shows this address: only the
// market's own origin (scheme, host and port of the market's base URL) or the program's own
// offline page beside it. Frames never send commands; that is checked by the caller.
bool IsPageCommandOrigin(const QUrl& shown);

}  // namespace kf
