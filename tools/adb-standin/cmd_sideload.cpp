#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "packageinstall.h"
#include "standin.h"

namespace standin {
namespace {

constexpr qint64 kBlock = 64 * 1024;

std::optional<Phone> SideloadPhone(const Invocation& inv) {
    if (!inv.serial.isEmpty()) {
        return FindPhone(inv, inv.serial);
    }
    const QList<Phone> all = Phones(inv);
    return all.size() == 1 ? std::optional<Phone>(all.first()) : std::nullopt;
}

// The recovery reads the package block by block through the client: the whole file once to
// verify it, and for an install once more. The client prints its estimate as it serves.
class Server {
public:
    // oldProtocol: Android 4.3-4.4's recovery speaks the old sideload, for which the client shows
    // no estimate and no "Total xfer".
    Server(QFile& file, const QString& shownName, qint64 bytesPerSecond, bool oldProtocol)
        : m_file(file),
          m_name(shownName),
          m_rate(bytesPerSecond),
          m_size(file.size()),
          m_old(oldProtocol) {}

    // Serves `bytes` of the file from the start; false when the file cannot be read.
    bool Pass(qint64 bytes) {
        if (!m_file.seek(0)) {
            return false;
        }
        QByteArray block;
        for (qint64 done = 0; done < bytes;) {
            block = m_file.read(std::min(kBlock, bytes - done));
            if (block.isEmpty()) {
                return false;
            }
            done += block.size();
            m_xfer += block.size();
            const int percent = int(m_xfer * 47 / (m_size ? m_size : 1));
            if (percent != m_lastPercent && !m_old) {
                OutBytes(QStringLiteral("\rserving: '%1'  (~%2%)    ")
                             .arg(m_name)
                             .arg(percent)
                             .toLocal8Bit());
                m_lastPercent = percent;
            }
            if (m_rate > 0) {
                QThread::usleep(ulong(block.size() * 1000000 / m_rate));
            }
        }
        return true;
    }

    void Finish() {
        if (m_old) {
            return;
        }
        OutBytes(QStringLiteral("\rTotal xfer: %1x%2\n")
                     .arg(double(m_xfer) / double(m_size ? m_size : 1), 0, 'f', 2)
                     .arg(QString(), int(m_name.size() + 10))
                     .toLocal8Bit());
    }

    qint64 Size() const { return m_size; }

private:
    QFile& m_file;
    QString m_name;
    qint64 m_rate;
    qint64 m_size;
    bool m_old;
    qint64 m_xfer = 0;
    int m_lastPercent = -1;
};

// adb sideload FILE: only a phone waiting in sideload takes it. The client exits 0 whatever
// the install's result: the recovery answers DONEDONE either way.
int Sideload(const Invocation& inv) {
    const QString path = inv.args.value(0);
    std::optional<Phone> phone = SideloadPhone(inv);
    if (!phone || phone->State() != QLatin1String("sideload")) {
        Err(
            QStringLiteral("adb: sideload connection failed: closed\n"
                           "adb: trying pre-KitKat sideload method...\n"
                           "adb: pre-KitKat sideload connection failed: closed\n"));
        return 1;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Err(QStringLiteral("adb: failed to open file %1: No such file or directory\n").arg(path));
        return 1;
    }
    const int sdk = phone->Prop(QStringLiteral("ro.build.version.sdk")).toInt();
    Server server(file, path, phone->Number(QStringLiteral("sideload_bytes_per_s"), 0),
                  sdk > 0 && sdk < 21);
    // The recovery copies nothing to the phone: it installs from what it is served.
    PackageInstall result =
        InstallPackage(*phone, QFileInfo(path).absoluteFilePath(), QFileInfo(path).fileName());
    bool served = server.Pass(result.status == 2 ? server.Size() / 2 : server.Size());
    if (served && result.status == 0) {
        served = server.Pass(server.Size());
    }
    server.Finish();
    if (!served) {
        result = {1, {QStringLiteral("E:Failed to read the package")}};
    }
    QString log;
    for (const QString& line : result.lines) {
        log += line + QLatin1Char('\n');
    }
    log += QStringLiteral("Install from ADB complete (status: %1).\n").arg(result.status);
    // Stock recovery keeps its log in /cache/recovery, or in /data/misc/recovery without /cache.
    const bool cache =
        QFileInfo(phone->HostPath(QStringLiteral("/cache")).value_or(QString())).isDir();
    AppendPhoneFile(*phone,
                    cache ? QStringLiteral("/cache/recovery/last_log")
                          : QStringLiteral("/data/misc/recovery/last_log"),
                    log.toUtf8());
    if (phone->Flag(QStringLiteral("sideload_auto_reboot"), false)) {
        phone->SetConfig(QStringLiteral("state"), QStringLiteral("device"));
        const qint64 offline = phone->Number(QStringLiteral("reboot_offline_ms"), 1000);
        phone->SetConfig(QStringLiteral("offline_until"),
                         QString::number(QDateTime::currentMSecsSinceEpoch() + offline));
    } else {
        phone->SetConfig(QStringLiteral("state"), QStringLiteral("recovery"));
    }
    return 0;
}

const RegisterCommand registerSideload("sideload", Sideload);

}  // namespace
}  // namespace standin
