#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "standin.h"

namespace fbstandin {

// What a phone's bootloader answers to one fastboot command. The phone's config is read again
// for every command, so the adb stand-in and the test may change it between two.
class Bootloader {
public:
    explicit Bootloader(QString phoneFolder) : m_folder(std::move(phoneFolder)) {}

    // A phone that is not in its bootloader does not answer on the network.
    bool Listening() const;
    // Still restarting into the bootloader (offline for a moment): it will answer soon.
    bool Starting() const;

    // Replies to one command, each a whole packet ("OKAY...", "FAIL...", "INFO...", "DATA...").
    // After DATA the caller reads that many bytes and hands them to Downloaded.
    QStringList Handle(const QString& command);
    QStringList Downloaded(const QByteArray& data);
    // The size a DATA reply asked for; 0 when none.
    quint32 PendingDownload() const { return m_pending; }

private:
    standin::Phone PhoneNow() const;
    QString Var(const standin::Phone& phone, const QString& name) const;
    QStringList AllVars(const standin::Phone& phone) const;
    QStringList Partitions(const standin::Phone& phone) const;
    qint64 PartitionSize(const standin::Phone& phone, const QString& partition) const;
    void Log(const QString& line) const;
    void SaveImage(const QString& name) const;
    void StartRecovery(standin::Phone& phone, const QString& kind) const;

    QString m_folder;
    QByteArray m_download;
    quint32 m_pending = 0;
};

// True when an image is a TWRP build: its name or command line says so.
bool IsTwrpImage(const QByteArray& image);

}  // namespace fbstandin
