#include "jobfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "platform/knownfolders.h"
#include "support/rompackage.h"

namespace kftest {

// Events that are not app messages get QObject's handling; app messages are recorded and reported
// as handled.
bool MessageRecorder::event(QEvent* e) {
    if (!kf::AppMessageEvent::Is(e)) {
        return QObject::event(e);
    }
    const auto* m = static_cast<kf::AppMessageEvent*>(e);
    messages.push_back({m->message, m->wParam, m->lParam});
    return true;
}

bool MessageRecorder::WaitForEnd() {
    // Scans the whole list, since WM_JOB_ENDED may have come before the loop started.
    auto ended = [this] {
        for (const Message& m : messages) {
            if (m.message == kf::WM_JOB_ENDED) {
                return true;
            }
        }
        return false;
    };
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // After 120000 ms (two minutes) the loop ends anyway, and WaitForEnd returns false.
    guard.start(120000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ended()) {
            loop.quit();
        }
    });
    // Recording happens in event() and emits no signal, so the list is checked every 10 ms from
    // inside the loop.
    poll.start(10);
    loop.exec();
    // Anything posted with or right before the end arrives too.
    QCoreApplication::processEvents();
    return ended();
}

// With progressInBytes, each run of progress reports becomes one P, because the number of byte
// reports depends on timing; otherwise each per cent is kept, as in "P50 P100 END". Unknown
// messages show as ? and their id in hex.
QString MessageRecorder::Sequence(bool progressInBytes) const {
    QStringList parts;
    for (const Message& m : messages) {
        switch (m.message) {
            case kf::WM_FLASH_STATUS:
                parts << QStringLiteral("S%1").arg(m.wParam);
                break;
            case kf::WM_JOB_PROGRESS:
                if (!progressInBytes) {
                    parts << QStringLiteral("P%1").arg(m.lParam);
                } else if (parts.isEmpty() || parts.last() != QLatin1String("P")) {
                    parts << QStringLiteral("P");
                }
                break;
            case kf::WM_JOB_ENDED:
                parts << QStringLiteral("END");
                break;
            default:
                parts << QStringLiteral("?%1").arg(m.message, 0, 16);
        }
    }
    return parts.join(QLatin1Char(' '));
}

std::vector<qint64> MessageRecorder::Progress() const {
    std::vector<qint64> values;
    for (const Message& m : messages) {
        if (m.message == kf::WM_JOB_PROGRESS) {
            values.push_back(m.lParam);
        }
    }
    return values;
}

QByteArray Installed(const StandIn& standin) {
    QFile f(standin.Folder() +
            QStringLiteral("phones/%1/installed").arg(QString::fromLatin1(JobTest::kSerial)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

JobTest::JobTest() {
    // The old TMPDIR is kept for the destructor, which treats an empty saved value as unset and
    // removes the variable.
    m_savedTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    m_standin.AddPhone(QString::fromLatin1(kSerial));
}

JobTest::~JobTest() {
    if (m_savedTmpDir.isEmpty()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", m_savedTmpDir);
    }
}

kf::PhoneInfo JobTest::Phone(const QString& romPath, const QString& serial) const {
    kf::PhoneInfo phone;
    // A connected phone by default; tests set nState themselves for other states.
    phone.nState = kf::phoneConnected;
    phone.strSerial = serial;
    phone.strRomPath = romPath;
    return phone;
}

QString JobTest::MakePackage(const QString& relativePath, qint64 size) const {
    const QString path = m_tmp.filePath(relativePath);
    RomPackage package;
    package.exactSize = size;
    // Sizes below a zip's own overhead get the smallest package there is.
    EXPECT_TRUE(WriteRomPackage(path, package) || WriteRomPackage(path, {}));
    return path;
}

bool JobTest::Rebooted() const {
    for (const QStringList& call : m_standin.Calls()) {
        if (call.contains(QStringLiteral("reboot"))) {
            return true;
        }
    }
    return false;
}

QStringList JobTest::Leftovers() const {
    QStringList left;
    const QString folder = kf::PrivateTempFolder();
    // Entries ending in .lock are not counted as leftovers.
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (!name.endsWith(QLatin1String(".lock"))) {
            left << name;
        }
    }
    return left;
}

}  // namespace kftest
