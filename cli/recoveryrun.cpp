#include "recoveryrun.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#include "adbtool.h"
#include "command.h"
#include "devicelink/util.h"
#include "platform/appmessage.h"
#include "recovery/recoveryjob.h"

namespace kfcli {
namespace {

QString Megabytes(qint64 bytes) {
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

// Receives the job's messages on the main thread and tells the user.
class JobWatcher : public QObject {
public:
    JobWatcher(QEventLoop& loop, const kf::CRecoveryJob& job, qint64 packageSize)
        : m_loop(loop),
          m_job(job),
          m_packageSize(packageSize),
          m_tty(::isatty(STDOUT_FILENO) == 1) {}

    bool HandedToRecovery() const { return m_handedOver && !m_failed; }

    bool event(QEvent* e) override {
        if (!kf::AppMessageEvent::Is(e)) {
            return QObject::event(e);
        }
        const auto* m = static_cast<kf::AppMessageEvent*>(e);
        switch (m->message) {
            case kf::WM_FLASH_STATUS:
                Status(int(m->wParam));
                break;
            case kf::WM_JOB_PROGRESS:
                Progress(m->lParam);
                break;
            case kf::WM_JOB_ENDED:
                EndBar();
                m_loop.quit();
                break;
            default:
                break;
        }
        return true;
    }

private:
    void Line(const QString& text) {
        EndBar();
        m_out << text << Qt::endl;
    }

    void EndBar() {
        if (m_barShown) {
            m_out << Qt::endl;
            m_barShown = false;
        }
    }

    void Status(int code) {
        switch (code) {
            case 2:
                Line(QStringLiteral("Copying the package to the phone..."));
                break;
            case 3:
                Line(QStringLiteral("The package is on the phone."));
                break;
            case 4:
                Line(QStringLiteral("Recovery script sent; rebooting the phone into recovery..."));
                break;
            case 0:
                m_handedOver = true;
                Line(
                    QStringLiteral("Done: recovery now flashes the package on its own. Keep the "
                                   "phone connected until it has restarted."));
                break;
            case 1:
                m_failed = true;
                EndBar();
                m_out.flush();
                Fail(m_job.FailureReason());
                Line(QStringLiteral("Failed; the phone was not rebooted."));
                break;
            default:
                break;
        }
    }

    void Progress(qint64 value) {
        if (m_packageSize <= 0) {
            // Backup and restore report per cent.
            if (value == 50) {
                Line(QStringLiteral("Recovery script written; sending it to the phone..."));
            } else if (value >= 100) {
                m_handedOver = true;
                Line(
                    QStringLiteral("Done: the phone is rebooting into recovery, which does the "
                                   "rest on its own."));
            }
            return;
        }
        if (value == m_lastBytes) {
            return;
        }
        m_lastBytes = value;
        const int percent = int(std::clamp<qint64>(value * 100 / m_packageSize, 0, 100));
        const QString figures =
            QStringLiteral("%1 / %2 MB").arg(Megabytes(value), Megabytes(m_packageSize));
        if (!m_tty) {
            m_out << QStringLiteral("copied %1 (%2%)").arg(figures).arg(percent) << Qt::endl;
            return;
        }
        constexpr int kWidth = 30;
        const int filled = percent * kWidth / 100;
        m_out << QStringLiteral("\r  [%1%2] %3% %4")
                     .arg(QString(filled, QLatin1Char('#')),
                          QString(kWidth - filled, QLatin1Char('-')))
                     .arg(percent, 3)
                     .arg(figures)
              << Qt::flush;
        m_barShown = true;
    }

    QEventLoop& m_loop;
    const kf::CRecoveryJob& m_job;
    QTextStream m_out{stdout};
    const qint64 m_packageSize;
    const bool m_tty;
    bool m_barShown = false;
    qint64 m_lastBytes = -1;
    bool m_handedOver = false;
    bool m_failed = false;
};

}  // namespace

std::optional<int> ChoosePhone(QStringList& args, QString* serial) {
    if (const auto failed = RequireAdbTool()) {
        return failed;
    }
    QString wanted;
    const qsizetype at = args.indexOf(QStringLiteral("-s"));
    if (at >= 0) {
        if (at + 1 >= args.size()) {
            return Fail(QStringLiteral("-s needs a serial number"), 2);
        }
        wanted = args[at + 1];
        args.remove(at, 2);
    }
    const QString devices = kf::AdbDevices();
    QStringList serials;
    kf::ParseDeviceSerials(devices, serials);
    if (wanted.isEmpty() && !serials.isEmpty()) {
        *serial = serials.first();
        return std::nullopt;
    }
    if (!wanted.isEmpty() && serials.contains(wanted)) {
        *serial = wanted;
        return std::nullopt;
    }
    return Fail(
        wanted.isEmpty()
            ? NoPhoneReason(devices)
            : QStringLiteral("phone %1 is not connected (%2)").arg(wanted, NoPhoneReason(devices)));
}

int RunRecoveryJob(kf::CRecoveryJob& job, qint64 packageSize) {
    QEventLoop loop;
    JobWatcher watcher(loop, job, packageSize);
    job.SetNotifyWindow(&watcher);
    QString error;
    if (!job.Start(&error)) {
        return Fail(error);
    }
    loop.exec();
    job.Wait();
    return watcher.HandedToRecovery() ? 0 : 1;
}

}  // namespace kfcli
