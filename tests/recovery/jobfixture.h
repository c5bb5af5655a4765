#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <vector>

#include "devicelink/phoneinfo.h"
#include "platform/appmessage.h"
#include "support/standin.h"

namespace kftest {

// Collects the messages a job posts, on the test's thread.
class MessageRecorder : public QObject {
public:
    struct Message {
        unsigned message;
        quintptr wParam;
        qintptr lParam;
    };
    std::vector<Message> messages;
    QStringList failures;

    bool event(QEvent* e) override;
    // Runs the event loop until WM_JOB_ENDED arrived (a generous limit only guards a hang).
    bool WaitForEnd();
    // The order of events in short: S<status> for WM_FLASH_STATUS, P for a run of progress
    // reports of the flash job (bytes), P<n> for per cent of the other jobs, END.
    QString Sequence(bool progressInBytes) const;
    std::vector<qint64> Progress() const;
};

// The phone paths of the packages the stand-in's recovery installed on the test phone, one a
// line.
QByteArray Installed(const StandIn& standin);

// A QCoreApplication, a phone stand-in with one phone, and a private temporary folder of its
// own, so that parallel test processes never share job scratch folders or phone locks.
class JobTest : public ::testing::Test {
public:
    static constexpr const char* kSerial = "HT16RPX00001";

protected:
    JobTest();
    ~JobTest() override;

    kf::PhoneInfo Phone(const QString& romPath = {}, const QString& serial = kSerial) const;
    // A flashable zip package of the given size (or the smallest there is, for tiny sizes).
    QString MakePackage(const QString& relativePath, qint64 size) const;
    bool Rebooted() const;
    // Scratch folders or scripts the jobs left behind in the private temporary folder.
    QStringList Leftovers() const;

    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QCoreApplication m_app{m_argc, m_argv};
    QTemporaryDir m_tmp;
    QByteArray m_savedTmpDir;
    StandIn m_standin;
    MessageRecorder m_recorder;
};

}  // namespace kftest
