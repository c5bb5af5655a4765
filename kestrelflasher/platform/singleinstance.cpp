#include "platform/singleinstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include "platform/knownfolders.h"

namespace kf {

SingleInstanceGuard::SingleInstanceGuard(const QString& name, const QString& folder) {
    QString dir = folder;
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    // Never a folder all users share: there one user's lock would keep every other out.
    if (dir.isEmpty()) {
        dir = PrivateTempFolder();
    }
    if (dir.isEmpty()) {
        dir = QDir::homePath() + QStringLiteral("/.kestrelflasher");
    }
    QDir().mkpath(dir);
    m_lock = std::make_unique<QLockFile>(QDir(dir).filePath(name + QStringLiteral(".lock")));
    // A lock whose owner died is stale at once: its pid no longer runs.
    m_lock->setStaleLockTime(0);
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::TryAcquire() {
    return m_lock->tryLock(0);
}

}  // namespace kf
