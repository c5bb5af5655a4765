#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kf {

constexpr int kInfinite = -1;

// Runs a program from its full path with an argument vector (never through a shell) and returns
// everything it wrote to stdout and stderr, in the order written, as raw bytes. The output is
// drained while the child runs and is never cut short; the time limit is advisory and never
// ends the child. Empty when the program cannot be started.
QByteArray RunProcessBytes(const QString& program, const QStringList& arguments,
                           int timeoutMs = kInfinite);

// The same, decoded with the locale codec.
QString RunProcess(const QString& program, const QStringList& arguments, int timeoutMs = kInfinite);

}  // namespace kf
