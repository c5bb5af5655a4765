#pragma once

#include <functional>

namespace kftest {

// The process's QCoreApplication, made on first use and kept for the rest of the run (tests
// that need an event loop call this first).
void EnsureCoreApplication();

// Runs the event loop until the condition holds; false when it still does not after
// timeoutMs. Keep the limit generous: it only bounds a test that went wrong.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

}  // namespace kftest
