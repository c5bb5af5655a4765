#pragma once

#include <QString>

namespace kf {

// Diagnostic lines for developers: standard error only, and only when KESTREL_TRACE=1.
// Never shown to the user and never written to a file.
bool TraceEnabled();
void Trace(const QString& line);

}  // namespace kf
