#include "support/fastbootstandin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace kftest {
namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

void FastbootStandIn::LinkClient(StandIn& standIn) {
    const QString tools = standIn.ProgramFolder() + QStringLiteral("fastboot");
    QDir().mkpath(tools);
    QFile::link(QStringLiteral(KF_TEST_BIN_DIR "/fastboot/fastboot"),
                tools + QStringLiteral("/fastboot"));
}

FastbootStandIn::FastbootStandIn(StandIn& standIn, const QString& serial)
    : m_phoneFolder(standIn.Folder() + QStringLiteral("phones/") + serial + QLatin1Char('/')) {
    LinkClient(standIn);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral(KF_TEST_BIN_DIR "/fastboot-standin"), {serial});
    // Waits for the port line but stops once the server has exited, which would otherwise loop
    // forever.
    while (m_server.state() != QProcess::NotRunning && !m_server.canReadLine()) {
        m_server.waitForReadyRead(1000);
    }
    // If the server died, the line is empty, the port reads 0 and the test fails.
    const int port = m_server.readLine().trimmed().toInt();
    if (port <= 0) {
        ADD_FAILURE() << "the fastboot stand-in did not start";
    }
    m_serial = QStringLiteral("tcp:127.0.0.1:%1").arg(port);
}

FastbootStandIn::~FastbootStandIn() {
    m_server.kill();
    m_server.waitForFinished(5000);
}

QStringList FastbootStandIn::Commands() const {
    return QString::fromUtf8(ReadAll(m_phoneFolder + QStringLiteral("fastboot-log")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray FastbootStandIn::Booted() const {
    return ReadAll(m_phoneFolder + QStringLiteral("fastboot/booted.img"));
}

QByteArray FastbootStandIn::Flashed(const QString& partition) const {
    return ReadAll(m_phoneFolder + QStringLiteral("fastboot/flash-") + partition +
                   QStringLiteral(".img"));
}

PhoneOptions TodayPhoneInBootloader(bool unlocked) {
    PhoneOptions phone = TodayPhone();
    phone.state = QStringLiteral("bootloader");
    phone.config.insert(QStringLiteral("fastboot_unlocked"),
                        unlocked ? QStringLiteral("1") : QStringLiteral("0"));
    phone.config.insert(QStringLiteral("reboot_offline_ms"), QStringLiteral("200"));
    return phone;
}

}  // namespace kftest
