#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "standin.h"

namespace {

// Every run appends its words as one JSON array line to <dir>/log, so tests can check what
// the program asked for. One write per line keeps concurrent runs from interleaving.
void LogInvocation(const QString& stateFolder, int argc, char** argv) {
    QJsonArray words;
    for (int i = 1; i < argc; ++i) {
        words.append(QString::fromLocal8Bit(argv[i]));
    }
    QByteArray line = QJsonDocument(words).toJson(QJsonDocument::Compact) + '\n';
    const QByteArray path = QFile::encodeName(stateFolder + QStringLiteral("log"));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
        ::close(fd);
    }
}

// Every run appends its pid to <dir>/pids, so tests can check that none outlives the program.
void RecordPid(const QString& stateFolder, pid_t pid) {
    const QByteArray line = QByteArray::number(pid) + '\n';
    const QByteArray path = QFile::encodeName(stateFolder + QStringLiteral("pids"));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
        ::close(fd);
    }
}

// A command named in <dir>/hang never answers, like adb on a wedged USB link: it starts a
// helper process of its own (adb's are the transport threads) and both wait for ever.
[[noreturn]] void Hang(const QString& stateFolder) {
    if (::fork() == 0) {
        RecordPid(stateFolder, ::getpid());
    }
    for (;;) {
        ::pause();
    }
}

bool Hangs(const QString& stateFolder, const QString& command) {
    QFile file(stateFolder + QStringLiteral("hang"));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (QString::fromUtf8(line).trimmed() == command) {
            return true;
        }
    }
    return false;
}

// The first call after the server died starts it and says so on stderr, as adb does.
void StartServerIfStopped(const QString& stateFolder) {
    QFile marker(stateFolder + QStringLiteral("server-stopped"));
    if (marker.exists() && marker.remove()) {
        standin::Err(
            QStringLiteral("* daemon not running; starting now at tcp:5037\n"
                           "* daemon started successfully\n"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const QByteArray dir = qgetenv("KF_STANDIN_DIR");
    if (dir.isEmpty()) {
        standin::Err(QStringLiteral("adb-standin: KF_STANDIN_DIR is not set\n"));
        return 1;
    }
    standin::Invocation inv;
    inv.stateFolder = QDir(QFile::decodeName(dir)).absolutePath() + QLatin1Char('/');
    LogInvocation(inv.stateFolder, argc, argv);
    RecordPid(inv.stateFolder, ::getpid());

    int i = 1;
    for (; i < argc; ++i) {
        const QString word = QString::fromLocal8Bit(argv[i]);
        if (word == QLatin1String("-s")) {
            if (i + 1 >= argc) {
                standin::Err(QStringLiteral("adb: -s requires an argument\n"));
                return 1;
            }
            inv.serial = QString::fromLocal8Bit(argv[++i]);
        } else {
            break;
        }
    }
    if (i >= argc) {
        standin::Err(QStringLiteral("adb: no command given\n"));
        return 1;
    }
    inv.command = QString::fromLocal8Bit(argv[i]);
    for (++i; i < argc; ++i) {
        inv.args << QString::fromLocal8Bit(argv[i]);
    }

    const standin::CommandFn command = standin::FindCommand(inv.command);
    if (!command) {
        standin::Err(QStringLiteral("adb: unknown command %1\n").arg(inv.command));
        return 1;
    }
    StartServerIfStopped(inv.stateFolder);
    if (Hangs(inv.stateFolder, inv.command)) {
        Hang(inv.stateFolder);
    }
    return command(inv);
}
