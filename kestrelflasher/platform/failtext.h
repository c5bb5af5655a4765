#pragma once

#include <QString>

namespace kf {

// For readers that return false with a reason: sets *error when the caller asked for one.
inline bool Fail(QString* error, const QString& message) {
    if (error) {
        *error = message;
    }
    return false;
}

}  // namespace kf
