#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <atomic>
#include <string_view>
#include <thread>

#include "devicelink/devicesearch.h"
#include "devicelink/util.h"
#include "parsers/dfoutput.h"
#include "platform/appmessage.h"
#include "platform/windowregistry.h"
#include "recovery/recoverypath.h"
#include "support/qtapp.h"
#include "support/standin.h"

namespace kf {
namespace {

// Stands in for a window: writes what reaches it into a journal shared by all of them.
class Recorder : public QObject {
    Q_OBJECT

public:
    // Holds the journal by reference, so the journal must outlive every recorder. The fixture
    // declares it before them, so it is built first and destroyed last.
    Recorder(const char* name, QStringList& journal)
        : m_name(QLatin1String(name)), m_journal(journal) {}

    // Q_INVOKABLE registers the method with Qt's meta-object system so it can be invoked by name,
    // queued across threads included. Each call adds one line.
    Q_INVOKABLE void setConnectionText(const QString& text) {
        m_journal << QStringLiteral("text ") + text;
    }

    // Only app messages are journaled; every other event goes to QObject so normal Qt handling
    // still works.
    bool event(QEvent* e) override {
        if (!AppMessageEvent::Is(e)) {
            return QObject::event(e);
        }
        const auto* m = static_cast<AppMessageEvent*>(e);
        // A reason in wParam is written after a slash: "middle 0x503/1".
        m_journal << m_name + QStringLiteral(" 0x") + QString::number(m->message, 16) +
                         (m->wParam ? QStringLiteral("/%1").arg(m->wParam) : QString());
        return true;
    }

private:
    QString m_name;
    QStringList& m_journal;
};

class DeviceSearchTest : public ::testing::Test {
protected:
    // The globals must point at these recorders before a search starts. As the last tests show, a
    // text sent while the status view is null is dropped.
    void SetUp() override {
        kftest::EnsureCoreApplication();
        g_pMiddleFrm = &middle;
        g_pBottomStatusView = &status;
        g_windowRegistry.Set(slotPhoneDetails, &details);
        g_windowRegistry.Set(slotRestoreDlg, &restore);
    }
    // Cleared after each test so nothing later posts to recorders that are about to be destroyed.
    void TearDown() override {
        g_pMiddleFrm = nullptr;
        g_pBottomStatusView = nullptr;
        g_windowRegistry.Clear(slotPhoneDetails, &details);
        g_windowRegistry.Clear(slotRestoreDlg, &restore);
    }

    // Runs one search on its own thread, as the main frame does, and delivers what it posted.
    void Search(DeviceSearch& search) {
        search.StartDeviceSearch();
        ASSERT_TRUE(kftest::WaitUntil([&] { return !search.IsBusy(); }));
        QCoreApplication::processEvents();
    }

    // Counts only the calls that are exactly devices -l, the listing a search makes when it
    // reaches adb.
    int DeviceListings() const {
        return int(
            standIn.Calls().count(QStringList{QStringLiteral("devices"), QStringLiteral("-l")}));
    }

    kftest::StandIn standIn;
    QStringList journal;
    Recorder middle{"middle", journal};
    Recorder status{"status", journal};
    Recorder details{"details", journal};
    Recorder restore{"restore", journal};
    SharedPhoneInfo info;
    AutoResetEvent shotEvent;
};

// A found phone yields three texts in order: searching, connecting and connected. The same found
// message then goes to the middle, status, details and restore windows. The record is published
// with maker and model trimmed and the chosen package forgotten, and the screenshot event is set.
TEST_F(DeviceSearchTest, FoundPhoneIsProbedPublishedAndAnnouncedInOrder) {
    standIn.AddPhone(QStringLiteral("HT9CRP123"));
    info.SetRomPath(QStringLiteral("/roms/old.zip"));
    DeviceSearch search(info, shotEvent);
    search.SetPauseForTesting(0);
    Search(search);

    EXPECT_EQ(
        journal,
        (QStringList{QStringLiteral("text 正在搜索手机"), QStringLiteral("text 正在连接手机…"),
                     QStringLiteral("text 已连接： Heron Falcon X1"),
                     QStringLiteral("middle 0x502"), QStringLiteral("status 0x502"),
                     QStringLiteral("details 0x502"), QStringLiteral("restore 0x502")}));
    const PhoneInfo phone = info.Snapshot();
    EXPECT_EQ(phone.nState, phoneConnected);
    EXPECT_EQ(phone.strSerial, QStringLiteral("HT9CRP123"));
    EXPECT_EQ(phone.strModel, QStringLiteral("Falcon X1"));
    EXPECT_EQ(phone.strManufacturer, QStringLiteral("Heron"));
    EXPECT_EQ(phone.strCarrier, QStringLiteral("CN-CMCC\r\n"))
        << "only maker and model are trimmed";
    EXPECT_TRUE(phone.strRomPath.isEmpty()) << "a new search forgets the chosen package";
    EXPECT_TRUE(shotEvent.IsSet());

    // Any later device event probes and announces again.
    journal.clear();
    // A second search of the same phone announces it again, with one message per window.
    Search(search);
    EXPECT_EQ(journal.count(QStringLiteral("details 0x502")), 1);
}

TEST_F(DeviceSearchTest, OutcomesForEachKindOfAttachment) {
    // Each case defaults to the no-phone text and readinessNoPhone. An empty serial means the
    // search must report no phone.
    struct Case {
        const char* name;
        std::function<void(kftest::StandIn&)> attach;
        const char* serial;  // empty: no phone
        const char* text = "未连接设备";
        PhoneReadiness readiness = readinessNoPhone;
    };
    const std::vector<Case> cases{
        {"nothing attached", [](kftest::StandIn&) {}, ""},
        {"offline only",
         [](kftest::StandIn& s) {
             s.AddPhone(QStringLiteral("A"), {.state = QStringLiteral("offline")});
         },
         "", "手机离线，正在等待", readinessOffline},
        {"unauthorized only",
         [](kftest::StandIn& s) {
             s.AddPhone(QStringLiteral("A"), {.state = QStringLiteral("unauthorized")});
         },
         "", "请在手机上允许USB调试", readinessUnauthorized},
        {"no permissions only",
         [](kftest::StandIn& s) {
             s.AddPhone(QStringLiteral("A"), {.state = QStringLiteral("no permissions")});
         },
         "", "没有权限访问手机", readinessNoPermissions},
        {"two ready phones: neither is taken silently",
         [](kftest::StandIn& s) {
             s.AddPhone(QStringLiteral("A"));
             s.AddPhone(QStringLiteral("B"));
             s.SetOrder({QStringLiteral("B"), QStringLiteral("A")});
         },
         "", "连接了多部手机，请只保留一部", readinessSeveral},
        {"waiting for a sideload",
         [](kftest::StandIn& s) {
             s.AddPhone(QStringLiteral("A"), {.state = QStringLiteral("sideload")});
         },
         "", "手机处于侧载模式", readinessSideload},
        {"a phone of today",
         [](kftest::StandIn& s) { s.AddPhone(QStringLiteral("T"), kftest::TodayPhone()); }, "T",
         "已连接： Heron Swift 7 Pro"},
        {"offline before a ready one",
         [](kftest::StandIn& s) {
             s.AddPhone(QStringLiteral("A"), {.state = QStringLiteral("offline")});
             s.AddPhone(QStringLiteral("B"),
                        {.busybox = false, .sdcard = QStringLiteral("none"), .rooted = false});
         },
         "B"},
        {"server had to start",
         [](kftest::StandIn& s) {
             s.AddPhone(QStringLiteral("A"));
             s.StopServer();
         },
         "A"},
        {"adb missing",
         [](kftest::StandIn& s) {
             s.AddPhone(QStringLiteral("A"));
             QFile::remove(s.ProgramFolder() + QStringLiteral("adb/adb"));
         },
         ""},
    };
    for (const Case& c : cases) {
        kftest::StandIn fresh;
        c.attach(fresh);
        journal.clear();
        info.SetRomPath(QStringLiteral("/roms/x.zip"));
        shotEvent.Set();
        {
            DeviceSearch search(info, shotEvent);
            search.SetPauseForTesting(0);
            Search(search);
        }
        const PhoneInfo phone = info.Snapshot();
        const QString serial = QLatin1String(c.serial);
        if (serial.isEmpty()) {
            // An absent result posts the absent message only to middle, status and restore. The
            // readiness goes in wParam whenever it converts to non-zero.
            const QString absent = c.readiness ? QStringLiteral(" 0x503/%1").arg(int(c.readiness))
                                               : QStringLiteral(" 0x503");
            EXPECT_EQ(journal, (QStringList{QStringLiteral("text 正在搜索手机"),
                                            QStringLiteral("text ") + QString::fromUtf8(c.text),
                                            QStringLiteral("middle") + absent,
                                            QStringLiteral("status") + absent,
                                            QStringLiteral("restore") + absent}))
                << c.name;
            EXPECT_EQ(phone.nState, phoneAbsent) << c.name;
            for (const PhoneInfoText& text : PhoneInfoTexts()) {
                EXPECT_TRUE((phone.*text.member).isEmpty()) << c.name << ' ' << text.name;
            }
            // No phone means no screenshot, so the event set before the search must have been
            // reset.
            EXPECT_FALSE(shotEvent.IsSet()) << c.name;
        } else {
            const QString connected = c.text == std::string_view("未连接设备")
                                          ? QStringLiteral("已连接： Heron Falcon X1")
                                          : QString::fromUtf8(c.text);
            // A phone with su hears the notice of the root prompt before it is connected.
            if (journal.value(2) == QLatin1String("details 0x502")) {
                journal.removeAt(2);
            }
            EXPECT_EQ(journal.value(1), QStringLiteral("text 正在连接手机…")) << c.name;
            EXPECT_EQ(journal.value(2), QStringLiteral("text ") + connected) << c.name;
            EXPECT_EQ(phone.nState, phoneConnected) << c.name;
            EXPECT_EQ(phone.strSerial, serial) << c.name;
            EXPECT_TRUE(shotEvent.IsSet()) << c.name;
        }
    }
}

// A phone already in a recovery is offered as what it is: TWRP for every job, another recovery
// for a package by sideload. Only what a recovery can tell is read: no su, no Android version
// or build from the recovery's own props, no screen.
TEST_F(DeviceSearchTest, APhoneInRecoveryIsOfferedAsWhatItIs) {
    // For each recovery kind: the mode recorded, the journal's third line, the flash method
    // chosen, and whether a backup path exists.
    const struct {
        const char* recovery;
        PhoneMode mode;
        const char* text;
        RecoveryMethod flash;
        bool backup;
    } cases[] = {
        {"twrp", PhoneMode::twrp, "已连接： Heron Swift 7 Pro（TWRP恢复模式）",
         RecoveryMethod::Twrp, true},
        {"stock", PhoneMode::otherRecovery, "手机处于恢复模式（不是TWRP），可通过ADB sideload刷入",
         RecoveryMethod::Sideload, false},
    };
    for (const auto& c : cases) {
        kftest::StandIn fresh;
        kftest::PhoneOptions options = kftest::TodayPhone();
        options.state = QStringLiteral("recovery");
        options.config.insert(QStringLiteral("recovery"), QLatin1String(c.recovery));
        const QString serial = QStringLiteral("R") + QLatin1String(c.recovery);
        fresh.AddPhone(serial, options);
        journal.clear();
        // Reset here, so that finding it still clear shows no screenshot was taken in recovery.
        shotEvent.Reset();
        {
            DeviceSearch search(info, shotEvent);
            search.SetPauseForTesting(0);
            Search(search);
        }
        EXPECT_EQ(journal.value(2), QStringLiteral("text ") + QString::fromUtf8(c.text))
            << c.recovery;
        EXPECT_TRUE(journal.contains(QStringLiteral("middle 0x502"))) << c.recovery;
        const PhoneInfo phone = info.Snapshot();
        EXPECT_EQ(phone.nState, phoneConnected) << c.recovery;
        EXPECT_EQ(phone.shape.mode, c.mode) << c.recovery;
        EXPECT_EQ(phone.strModel, QStringLiteral("Swift 7 Pro")) << c.recovery;
        EXPECT_FALSE(phone.strDataTotal.isEmpty()) << c.recovery;
        EXPECT_TRUE(phone.shape.ab) << c.recovery;
        for (const QString& text : {phone.strAndroidVersion, phone.strSecurityPatch,
                                    phone.strBuildId, phone.strFingerprint, phone.strRooted}) {
            EXPECT_TRUE(text.isEmpty()) << c.recovery << ' ' << text.toStdString();
        }
        EXPECT_FALSE(shotEvent.IsSet()) << c.recovery;
        // Every recorded call is checked: no su, no query of the Android version prop and no
        // exec-out call.
        for (const QStringList& call : fresh.Calls()) {
            EXPECT_FALSE(call.contains(QStringLiteral("su"))) << call.join(' ').toStdString();
            EXPECT_FALSE(call.contains(QStringLiteral("ro.build.version.release")))
                << call.join(' ').toStdString();
            EXPECT_NE(call.value(0), QStringLiteral("exec-out")) << call.join(' ').toStdString();
        }
        // What the wizard and the dialogs choose from the record alone.
        const RecoveryPath flash = ChooseRecoveryPath(phone.shape, MethodRequest::Auto,
                                                      RecoveryTask::Flash, EvidenceOfRecord(phone));
        EXPECT_TRUE(flash.ok) << c.recovery;
        EXPECT_EQ(flash.method, c.flash) << c.recovery;
        EXPECT_EQ(flash.manualSideload, c.flash == RecoveryMethod::Sideload) << c.recovery;
        const RecoveryPath backup = ChooseRecoveryPath(
            phone.shape, MethodRequest::Auto, RecoveryTask::Backup, EvidenceOfRecord(phone));
        EXPECT_EQ(backup.ok, c.backup) << c.recovery << ' ' << backup.chinese.toStdString();
    }
}

// A 500 ms pause holds the first search while four more requests arrive, and they fold into it.
// RunSearch on the test thread returns at once because a search is already running. So adb lists
// the devices once and the phone is announced once.
TEST_F(DeviceSearchTest, BurstOfRequestsRunsOneSearch) {
    standIn.AddPhone(QStringLiteral("A"));
    DeviceSearch search(info, shotEvent);
    search.SetPauseForTesting(500);
    for (int i = 0; i < 5; ++i) {
        search.StartDeviceSearch();
    }
    search.RunSearch();  // returns at once: one runs
    Search(search);
    EXPECT_EQ(DeviceListings(), 1);
    EXPECT_EQ(journal.count(QStringLiteral("middle 0x502")), 1);
}

TEST_F(DeviceSearchTest, RequestAfterTheListingRunsOneMoreSearch) {
    // A slow phone keeps the probe busy long after the list was read.
    standIn.AddPhone(QStringLiteral("A"),
                     {.config = {{QStringLiteral("delay_ms"), QStringLiteral("100")}}});
    DeviceSearch search(info, shotEvent);
    search.SetPauseForTesting(0);
    search.StartDeviceSearch();
    // The probe's first query comes after the list was read.
    ASSERT_TRUE(kftest::WaitUntil([&] { return standIn.Calls().size() >= 2; }));
    standIn.RemovePhone(QStringLiteral("A"));
    // Two requests during the probe give exactly one more search. That search lists again and
    // finds no phone, so the last message is the absent one to restore.
    search.StartDeviceSearch();
    search.StartDeviceSearch();
    ASSERT_TRUE(kftest::WaitUntil([&] { return !search.IsBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(DeviceListings(), 2);
    EXPECT_EQ(info.Snapshot().nState, phoneAbsent) << "the change after the listing was missed";
    EXPECT_EQ(journal.last(), QStringLiteral("restore 0x503"));
}

// The owner must not wait out a pause or deadlock with the search. The first search is destroyed
// right after it starts, and the second after its first text reached the test thread; neither
// lists devices.
TEST_F(DeviceSearchTest, OwnerNeverWaitsForAPauseOrDeadlocksWithTheSearch) {
    standIn.AddPhone(QStringLiteral("A"));
    {
        // The search wants the user-interface thread for its first text while that thread is
        // destroying the search.
        DeviceSearch search(info, shotEvent);
        // A pause of 600000 ms lets the test finish only if destruction does not wait for the
        // pause to end.
        search.SetPauseForTesting(600000);
        search.StartDeviceSearch();
    }
    {
        DeviceSearch search(info, shotEvent);
        search.SetPauseForTesting(600000);
        search.StartDeviceSearch();
        // Waiting for the first text shows that the search thread is running when the destructor
        // is entered.
        ASSERT_TRUE(kftest::WaitUntil(
            [&] { return journal.contains(QStringLiteral("text 正在搜索手机")); }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(DeviceListings(), 0);

    // A slow phone: the probe stops between queries instead of running to its end.
    standIn.SetConfig(QStringLiteral("A"), QStringLiteral("delay_ms"), QStringLiteral("300"));
    {
        DeviceSearch search(info, shotEvent);
        search.SetPauseForTesting(0);
        search.StartDeviceSearch();
        ASSERT_TRUE(kftest::WaitUntil([&] { return standIn.Calls().size() >= 2; }));
    }
    // At 300 ms per call, fewer than ten calls shows the probe stopped between queries rather than
    // running its whole list.
    EXPECT_LT(standIn.Calls().size(), 10);
    QCoreApplication::processEvents();
    // Neither the found nor the absent message reached any window, and the record stayed absent.
    EXPECT_FALSE(journal.join(QLatin1Char(' ')).contains(QStringLiteral("0x50")));
    EXPECT_EQ(info.Snapshot().nState, phoneAbsent) << "a stopped search published nothing";
}

TEST_F(DeviceSearchTest, AnAdbThatNeverAnswersNeitherHoldsTheOwnerNorOutlivesIt) {
    standIn.AddPhone(QStringLiteral("A"));
    // Every devices call hangs until it is killed.
    standIn.Hang({QStringLiteral("devices")});
    {
        DeviceSearch search(info, shotEvent);
        search.SetPauseForTesting(0);
        search.StartDeviceSearch();
        // The hanging adb and the helper it started.
        ASSERT_TRUE(kftest::WaitUntil([&] { return standIn.Pids().size() >= 2; }));
    }
    // Destroying the search must end both processes it left running.
    EXPECT_TRUE(kftest::WaitUntil([&] { return standIn.RunningPids().isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(journal.join(QLatin1Char(' ')).contains(QStringLiteral("0x50")));

    // Left alone, the search gives up on adb at its limit and reports no phone.
    journal.clear();
    // At 1 % of the normal limits, the hanging listing times out quickly and the search reports no
    // phone, as for any empty listing.
    SetAdbLimitScale(0.01);
    DeviceSearch search(info, shotEvent);
    search.SetPauseForTesting(0);
    Search(search);
    EXPECT_EQ(journal.mid(0, 3),
              (QStringList{QStringLiteral("text 正在搜索手机"), QStringLiteral("text 未连接设备"),
                           QStringLiteral("middle 0x503")}));
    EXPECT_TRUE(kftest::WaitUntil([&] { return standIn.RunningPids().isEmpty(); }));
}

TEST(AdbTimeLimits, AQueryPastItsLimitIsEndedAndReadsAsAFailure) {
    kftest::StandIn standIn;
    standIn.AddPhone(QStringLiteral("A"));
    standIn.WriteFile(QStringLiteral("A"), QStringLiteral("/sdcard/x.zip"), "zip");
    standIn.Hang({QStringLiteral("shell")});
    SetAdbLimitScale(0.2);  // 1 s becomes 200 ms
    // When the call passes its limit, AdbShell returns its own error text, so the caller gets a
    // failure in the output instead of waiting.
    const QString listing =
        AdbShell(QStringLiteral("A"),
                 {QStringLiteral("ls"), QStringLiteral("-l"), QStringLiteral("/sdcard/x.zip")},
                 kShortAdbLimit);
    EXPECT_TRUE(listing.contains(QStringLiteral("error: adb gave no answer")))
        << listing.toStdString();
    // ParseDfOfPath rejects that error text, so a timed-out df yields no sizes.
    EXPECT_FALSE(parsers::ParseDfOfPath(AdbShell(
        QStringLiteral("A"), {QStringLiteral("df"), QStringLiteral("/data")}, kShortAdbLimit)));
    // The hung shell processes must be ended rather than left running.
    EXPECT_TRUE(kftest::WaitUntil([&] { return standIn.RunningPids().isEmpty(); }));
}

TEST_F(DeviceSearchTest, ConnectionTextWaitsForTheUserInterfaceThread) {
    std::atomic<bool> returned{false};
    // The worker's text is journaled before the test thread's later one, so texts keep the order
    // they were set in.
    std::thread worker([&] {
        SetConnectionText(QStringLiteral("from a worker"));
        returned = true;
    });
    ASSERT_TRUE(kftest::WaitUntil([&] { return returned.load(); }));
    worker.join();
    SetConnectionText(QStringLiteral("from here"));
    EXPECT_EQ(journal, (QStringList{QStringLiteral("text from a worker"),
                                    QStringLiteral("text from here")}));

    // With no status view the text is dropped, and the journal stays at two lines.
    g_pBottomStatusView = nullptr;
    SetConnectionText(QStringLiteral("before the strip exists"));
    EXPECT_EQ(journal.size(), 2);
}

// A reader thread takes snapshots nonstop while the search publishes and clears the record four
// times. A connected snapshot must carry serial, model and card size together, and an absent one
// must carry neither serial nor model; any mix counts as torn.
TEST_F(DeviceSearchTest, ReadersSeeOnlyWholeRecords) {
    // Texts go nowhere, since RunSearch runs on this thread and only the record is checked.
    g_pBottomStatusView = nullptr;
    standIn.AddPhone(QStringLiteral("A"));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            const PhoneInfo p = info.Snapshot();
            const bool whole = p.nState == phoneConnected
                                   ? p.strSerial == QStringLiteral("A") &&
                                         p.strModel == QStringLiteral("Falcon X1") &&
                                         !p.strSdcardFree.isEmpty()
                                   : p.strSerial.isEmpty() && p.strModel.isEmpty();
            torn += whole ? 0 : 1;
        }
    });
    DeviceSearch search(info, shotEvent);
    search.SetPauseForTesting(0);
    for (int i = 0; i < 4; ++i) {
        // Even passes add the phone and odd passes remove it, so the record goes connected,
        // absent, connected, absent.
        i % 2 ? standIn.RemovePhone(QStringLiteral("A")) : standIn.AddPhone(QStringLiteral("A"));
        search.RunSearch();
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace kf

#include "search_test.moc"
