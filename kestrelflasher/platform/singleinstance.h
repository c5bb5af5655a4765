#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace kf {

// Lets one instance run per user. The lock is a file lock held by the process, so it vanishes
// with the process, even after a crash or kill -9.
class SingleInstanceGuard {
public:
    // folder: where the lock lives; empty means the per-user runtime folder, else the user's
    // private temporary folder.
    explicit SingleInstanceGuard(const QString& name = QStringLiteral("KestrelOnce"),
                                 const QString& folder = {});
    ~SingleInstanceGuard();

    // True when this process is the only instance; the lock is then held until destruction.
    bool TryAcquire();

private:
    std::unique_ptr<QLockFile> m_lock;
};

}  // namespace kf
