// fastboot-standin SERIAL [PORT]: the bootloader of the stand-in phone $KF_STANDIN_DIR/phones/
// SERIAL, on 127.0.0.1:PORT (0 or none: any free port). Prints the port on one line once it
// listens, then serves one connection at a time until it is killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QtEndian>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "bootloader.h"

namespace {

constexpr quint64 kMostPacket = 64 * 1024 * 1024;

bool ReadExactly(int fd, char* buffer, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        buffer += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// One packet of the TCP transport: an 8-byte big-endian length, then the bytes.
bool ReadPacket(int fd, QByteArray& packet) {
    char header[8];
    if (!ReadExactly(fd, header, sizeof header)) {
        return false;
    }
    const quint64 size = qFromBigEndian<quint64>(header);
    if (size > kMostPacket) {
        return false;
    }
    packet.resize(qsizetype(size));
    return size == 0 || ReadExactly(fd, packet.data(), size);
}

bool WritePacket(int fd, const QByteArray& payload) {
    char header[8];
    qToBigEndian<quint64>(quint64(payload.size()), header);
    return WriteAll(fd, QByteArray(header, sizeof header) + payload);
}

bool Reply(int fd, const QStringList& replies) {
    for (const QString& reply : replies) {
        if (!WritePacket(fd, reply.toUtf8())) {
            return false;
        }
    }
    return true;
}

void Serve(int fd, fbstandin::Bootloader& bootloader) {
    char hello[4];
    if (!ReadExactly(fd, hello, 4) || QByteArray(hello, 4) != "FB01" || !WriteAll(fd, "FB01")) {
        return;
    }
    QByteArray packet;
    while (ReadPacket(fd, packet)) {
        if (!Reply(fd, bootloader.Handle(QString::fromUtf8(packet)))) {
            return;
        }
        if (const quint32 size = bootloader.PendingDownload()) {
            // The client may send the data in as many packets as it likes.
            QByteArray data;
            while (quint32(data.size()) < size) {
                if (!ReadPacket(fd, packet)) {
                    return;
                }
                data += packet;
            }
            if (!Reply(fd, bootloader.Downloaded(data.left(size)))) {
                return;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("KF_STANDIN_DIR");
    if (argc < 2 || !dir) {
        std::fprintf(stderr, "usage: KF_STANDIN_DIR=FOLDER fastboot-standin SERIAL [PORT]\n");
        return 2;
    }
    QString folder = QString::fromLocal8Bit(dir);
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    fbstandin::Bootloader bootloader(folder + QStringLiteral("phones/") +
                                     QString::fromLocal8Bit(argv[1]) + QLatin1Char('/'));
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(argc > 2 ? std::atoi(argv[2]) : 0));
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("fastboot-standin");
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A client that comes while the phone restarts into its bootloader is answered once
        // it is up; a phone that runs Android or its recovery has no bootloader on the network.
        while (bootloader.Starting()) {
            ::usleep(50 * 1000);
        }
        if (bootloader.Listening()) {
            Serve(fd, bootloader);
        }
        ::close(fd);
    }
}
