#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "capture/screencapturethread.h"
#include "devicelink/phoneinfo.h"
#include "platform/appmessage.h"
#include "platform/autoresetevent.h"
#include "platform/windowregistry.h"
#include "support/qtapp.h"
#include "support/standin.h"
#include "tools/adb-standin/testpicture.h"

using namespace kf;

namespace {

const QString kSerial = QStringLiteral("FB01");

// Position of the first mismatch with the stand-in's picture, or an empty text. 16-bit phones
// lose the low bits of each channel.
std::string CompareWithTestPicture(const QImage& image, int width, int height, int depth) {
    if (image.width() != width || image.height() != height) {
        return "size " + std::to_string(image.width()) + "x" + std::to_string(image.height());
    }
    const int redMask = depth == 16 ? 0xF8 : 0xFF;
    const int greenMask = depth == 16 ? 0xFC : 0xFF;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const standin::TestColour c = standin::TestPicturePixel(1, x, y);
            const QRgb want = qRgb(c.red & redMask, c.green & greenMask, c.blue & redMask);
            if (image.pixel(x, y) != want) {
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return {};
}

class ScreenCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kftest::EnsureCoreApplication(); }

    // m_tmp is a member, so its folder exists before this body runs; the old value is kept for the
    // destructor to put back.
    ScreenCaptureTest() {
        // The framebuffer copy goes to the per-user temporary folder: give each test its own.
        m_savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    }
    ~ScreenCaptureTest() override { qputenv("TMPDIR", m_savedTmp); }

    void AddPhone(int width, int height, int depth,
                  const QString& maker = QStringLiteral("Heron")) {
        kftest::PhoneOptions options;
        options.props[QStringLiteral("ro.product.manufacturer")] = maker;
        options.config[QStringLiteral("fb_width")] = QString::number(width);
        options.config[QStringLiteral("fb_height")] = QString::number(height);
        options.config[QStringLiteral("fb_depth")] = QString::number(depth);
        standIn.AddPhone(kSerial, options);
    }

    // Counts the recorded calls having command as one whole argument; each call adds at most one.
    int CountCalls(const QString& command) const {
        int n = 0;
        for (const QStringList& call : standIn.Calls()) {
            n += call.contains(command);
        }
        return n;
    }

    QTemporaryDir m_tmp;
    QByteArray m_savedTmp;
    kftest::StandIn standIn;
};

TEST_F(ScreenCaptureTest, CapturesTheTestPictureOfEachKindOfPhone) {
    struct Case {
        int width, height, depth;
        const char* maker;
    };
    // HTC in several spellings covers both byte orders, and 29 x 7 at 16 bits an odd width.
    const Case cases[] = {
        {320, 480, 16, "Heron"}, {30, 20, 32, "Heron"}, {30, 20, 32, "HTC"},
        {30, 20, 32, "htc"},     {30, 20, 24, "Heron"}, {29, 7, 16, "hTc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " bits, " + c.maker);
        AddPhone(c.width, c.height, c.depth, QString::fromLatin1(c.maker));
        CAndroidRaw shot;
        QString error;
        ASSERT_TRUE(
            ScreenCaptureThread::CaptureOnce(kSerial, QString::fromLatin1(c.maker), shot, &error))
            << error.toStdString();
        EXPECT_EQ(CompareWithTestPicture(shot.Image(), c.width, c.height, c.depth), "");
        // The next case adds a phone under the same serial.
        standIn.RemovePhone(kSerial);
    }

    // What was asked of the phone, and where the copy went.
    const QList<QStringList> calls = standIn.Calls();
    ASSERT_GE(calls.size(), 2);
    // 17920 is the decimal form of the 0x4600 request the ioctl tool echoes.
    EXPECT_EQ(calls[0],
              (QStringList{QStringLiteral("-s"), kSerial, QStringLiteral("shell"),
                           QStringLiteral("ioctl"), QStringLiteral("-rl"), QStringLiteral("28"),
                           QStringLiteral("/dev/graphics/fb0"), QStringLiteral("17920")}));
    ASSERT_EQ(calls[1].size(), 5);
    EXPECT_EQ(calls[1].mid(0, 4),
              (QStringList{QStringLiteral("-s"), kSerial, QStringLiteral("pull"),
                           QStringLiteral("/dev/graphics/fb0")}));
    // The fifth argument of the pull is the local copy's path.
    const QFileInfo copy(calls[1][4]);
    // A name of its own per process, and gone once read.
    EXPECT_EQ(copy.fileName(), QStringLiteral("fb0-%1").arg(QCoreApplication::applicationPid()));
    EXPECT_FALSE(copy.exists());
    struct stat st {};
    // lstat does not follow links, so a symbolic link in place of the folder fails the directory
    // check; the folder must be open to its owner only, and that owner must be the effective user.
    ASSERT_EQ(::lstat(QFile::encodeName(copy.absolutePath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(ScreenCaptureTest, BadGeometryOrPullIsSkippedAndKeepsThePicture) {
    struct Case {
        const char* what;
        int width, height, depth;
        QMap<QString, QString> config;
        QByteArray planted;  // a framebuffer file put on the phone
        bool pulls;
    };
    // An 8 x 8 page at 2 bytes a pixel is 128 bytes; the short case plants one byte less.
    const QByteArray onePage = standin::TestFramebuffer(8, 8, 16, false).left(8 * 8 * 2);
    // Rejected geometry and an offline phone stop before the pull; a truncated, short or empty
    // copy fails after exactly one pull.
    const Case cases[] = {
        {"huge screen", 65535, 65535, 32, {}, {}, false},
        {"12 bits", 8, 8, 12, {}, {}, false},
        {"8 bits", 8, 8, 8, {}, {}, false},
        {"phone vanishes mid-pull",
         8,
         8,
         16,
         {{QStringLiteral("pull_truncate_at"), "100"}},
         {},
         true},
        {"less than a page", 8, 8, 16, {}, onePage.left(127), true},
        {"empty device", 8, 8, 16, {}, QByteArray(), true},
        {"offline", 8, 8, 16, {{QStringLiteral("state"), QStringLiteral("offline")}}, {}, false},
    };
    CAndroidRaw shot;
    const QImage previous(2, 2, QImage::Format_RGB32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddPhone(c.width, c.height, c.depth);
        for (auto it = c.config.cbegin(); it != c.config.cend(); ++it) {
            standIn.SetConfig(kSerial, it.key(), it.value());
        }
        if (c.planted.data()) {
            standIn.WriteFile(kSerial, QStringLiteral("/dev/graphics/fb0"), c.planted);
        }
        standIn.ClearCalls();
        // A fresh previous picture for each case; comparing cacheKey shows the failed capture kept
        // the very same image, not an equal copy.
        shot.SetImage(previous);
        QString error;
        EXPECT_FALSE(
            ScreenCaptureThread::CaptureOnce(kSerial, QStringLiteral("Heron"), shot, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(shot.Image().cacheKey(), previous.cacheKey());
        EXPECT_EQ(CountCalls(QStringLiteral("pull")), c.pulls ? 1 : 0);
        standIn.RemovePhone(kSerial);
    }

    // A file of exactly one page gives that page.
    AddPhone(8, 8, 16);
    standIn.WriteFile(kSerial, QStringLiteral("/dev/graphics/fb0"),
                      standin::TestFramebuffer(8, 8, 16, false).mid(8 * 8 * 2));
    ASSERT_TRUE(ScreenCaptureThread::CaptureOnce(kSerial, QStringLiteral("Heron"), shot));
    EXPECT_EQ(CompareWithTestPicture(shot.Image(), 8, 8, 16), "");
}

TEST_F(ScreenCaptureTest, ByteOrderFollowsTheMaker) {
    // Only htc, in any letter case and with surrounding blanks trimmed, gives false; the empty
    // maker and htc2 keep the order.
    const std::pair<const char*, bool> cases[] = {
        {"htc", false},  {"HTC", false}, {"hTc", false}, {" htc\r\n", false},
        {"Heron", true}, {"", true},     {"htc2", true}, {"samsung", true}};
    for (auto [maker, keeps] : cases) {
        EXPECT_EQ(ScreenCaptureThread::KeepsByteOrder(QString::fromLatin1(maker)), keeps) << maker;
    }
}

// Counts the screenshot notices the details window receives.
class DetailsWindow : public QObject {
public:
    // Screenshot notices are counted and consumed; every other event goes on to QObject.
    bool event(QEvent* e) override {
        if (AppMessageEvent::Is(e) &&
            static_cast<AppMessageEvent*>(e)->message == WM_SCREENSHOT_READY) {
            ++notices;
            return true;
        }
        return QObject::event(e);
    }
    std::atomic<int> notices{0};
};

class CaptureLoopTest : public ScreenCaptureTest {
protected:
    // The window is registered in the details slot; the destructor stops the thread before
    // clearing that slot, so no notice is sent to a window being removed.
    CaptureLoopTest() { g_windowRegistry.Set(slotPhoneDetails, &window); }
    ~CaptureLoopTest() override {
        thread.Stop();
        g_windowRegistry.Clear(slotPhoneDetails, &window);
    }

    void Connect() {
        PhoneInfo phone;
        phone.nState = phoneConnected;
        phone.strSerial = kSerial;
        phone.strManufacturer = QStringLiteral("Heron");
        info.PublishProbe(phone);
    }

    DetailsWindow window;
    SharedPhoneInfo info;
    AutoResetEvent shotEvent;
    // Declared after info and shotEvent, which it is given, so it is built after them and
    // destroyed before them.
    ScreenCaptureThread thread{info, shotEvent};
};

TEST_F(CaptureLoopTest, CyclesWhileAPhoneIsConnected) {
    AddPhone(16, 12, 32);
    Connect();
    // A 20 ms pause between cycles keeps the loop quick.
    thread.SetPauseForTesting(20);
    thread.Start();
    shotEvent.Set();
    // The thread signals itself again after each cycle, so notices keep coming.
    ASSERT_TRUE(kftest::WaitUntil([&] { return window.notices >= 2; }));
    EXPECT_EQ(CompareWithTestPicture(info.Screenshot().Image(), 16, 12, 32), "");
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
}

TEST_F(CaptureLoopTest, WithoutAPhoneItOnlyWaits) {
    AddPhone(16, 12, 16);
    thread.SetPauseForTesting(20);
    thread.Start();
    shotEvent.Set();
    // Taken by the thread, and not given back: no cycle ran.
    ASSERT_TRUE(kftest::WaitUntil([&] { return !shotEvent.IsSet(); }));
    QThread::msleep(100);
    EXPECT_FALSE(shotEvent.IsSet());
    EXPECT_TRUE(standIn.Calls().isEmpty());
    EXPECT_TRUE(info.Screenshot().IsNull());

    // The device search found a phone and signals: capture starts.
    Connect();
    shotEvent.Set();
    ASSERT_TRUE(kftest::WaitUntil([&] { return window.notices >= 1; }));
    EXPECT_EQ(CompareWithTestPicture(info.Screenshot().Image(), 16, 12, 16), "");
}

TEST_F(CaptureLoopTest, FailedCyclesRetryAfterThePause) {
    // The capture refuses 12 bits, so each cycle ends after the ioctl; a second ioctl shows that
    // the cycle was retried.
    AddPhone(16, 12, 12);
    Connect();
    thread.SetPauseForTesting(20);
    thread.Start();
    shotEvent.Set();
    ASSERT_TRUE(kftest::WaitUntil([&] { return CountCalls(QStringLiteral("ioctl")) >= 2; }));
    EXPECT_EQ(CountCalls(QStringLiteral("pull")), 0);
    EXPECT_EQ(window.notices, 0);
}

TEST_F(CaptureLoopTest, APhoneThatDroppedAsksForASearchAndWaits) {
    AddPhone(16, 12, 16);
    Connect();
    std::atomic<int> lost{0};
    // Counts calls of the handler the thread uses when the phone is gone.
    thread.SetPhoneLostHandler([&] { ++lost; });
    thread.SetPauseForTesting(20);
    thread.Start();
    shotEvent.Set();
    ASSERT_TRUE(kftest::WaitUntil([&] { return window.notices >= 1; }));
    EXPECT_EQ(lost, 0);

    // Over TCP a pulled cable leaves the phone offline; over USB it leaves the list.
    for (const bool offline : {true, false}) {
        standIn.ClearCalls();
        lost = 0;
        if (offline) {
            standIn.SetConfig(kSerial, QStringLiteral("state"), QStringLiteral("offline"));
        } else {
            standIn.RemovePhone(kSerial);
        }
        shotEvent.Set();
        ASSERT_TRUE(kftest::WaitUntil([&] { return lost > 0; })) << offline;
        // Then it waits for the search to signal a phone instead of asking adb again.
        ASSERT_TRUE(kftest::WaitUntil([&] { return !shotEvent.IsSet(); }));
        // Calls made so far; none may follow while the thread waits for the next signal.
        const qsizetype calls = standIn.Calls().size();
        QThread::msleep(200);
        EXPECT_EQ(standIn.Calls().size(), calls) << offline;
        EXPECT_EQ(lost, 1) << offline;
        // The phone returns for the next round.
        AddPhone(16, 12, 16);
    }
}

TEST_F(CaptureLoopTest, StoppingEndsAHangingAdbCall) {
    AddPhone(16, 12, 16);
    Connect();
    // Every shell call hangs, so the first cycle's ioctl never returns.
    standIn.Hang({QStringLiteral("shell")});
    thread.Start();
    shotEvent.Set();
    ASSERT_TRUE(kftest::WaitUntil([&] { return standIn.Pids().size() >= 2; }));
    thread.Stop();  // must not wait for adb
    EXPECT_FALSE(thread.IsRunning());
    // The hanging adb processes end too rather than being left running.
    EXPECT_TRUE(kftest::WaitUntil([&] { return standIn.RunningPids().isEmpty(); }));
}

TEST_F(CaptureLoopTest, StopsWhileItsNoticeWaitsForThisThread) {
    AddPhone(16, 12, 16);
    Connect();
    thread.SetPauseForTesting(ScreenCaptureThread::kPauseMs);
    thread.Start();
    shotEvent.Set();
    // No events are delivered here, so the thread's send of 0x504 to the window waits for us.
    QElapsedTimer timer;
    timer.start();
    // Polls for up to 60 seconds without running an event loop, so the notice is never delivered.
    while (info.Screenshot().IsNull() && timer.elapsed() < 60000) {
        QThread::msleep(5);
    }
    ASSERT_FALSE(info.Screenshot().IsNull());
    thread.Stop();  // must not hang
    EXPECT_FALSE(thread.IsRunning());
}

}  // namespace

namespace {

struct CliRun {
    int exitCode;
    QString out, err;
};

// Waits up to 120 seconds, then returns the exit code and both outputs decoded in the local 8-bit
// encoding.
CliRun RunCli(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST_F(ScreenCaptureTest, CommandLineSavesTheFirstPhonesScreen) {
    const QString cli = standIn.InstallProgram(QStringLiteral("kestrelflasher-cli"));
    const QString path = m_tmp.filePath(QStringLiteral("shot.bmp"));

    // Without a phone the tool exits with 1 and writes nothing.
    CliRun run = RunCli(cli, {QStringLiteral("screenshot"), path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("no phone"))) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(path));

    AddPhone(320, 480, 16);
    run = RunCli(cli, {QStringLiteral("screenshot"), path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // No display: the file is 24-bit.
    EXPECT_EQ(QFileInfo(path).size(), 460854);
    EXPECT_EQ(CompareWithTestPicture(QImage(path), 320, 480, 16), "");

    // A 12-bit depth fails with exit code 1 and a message naming the depth.
    standIn.SetConfig(kSerial, QStringLiteral("fb_depth"), QStringLiteral("12"));
    run = RunCli(cli, {QStringLiteral("screenshot"), m_tmp.filePath(QStringLiteral("b.bmp"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("12 bits"))) << run.err.toStdString();

    // A missing path gives exit code 2.
    EXPECT_EQ(RunCli(cli, {QStringLiteral("screenshot")}).exitCode, 2);
}

}  // namespace

namespace {

// A phone of today with a screen of this size and screencap format.
kftest::PhoneOptions TodayScreen(int width, int height, int format) {
    kftest::PhoneOptions options = kftest::TodayPhone();
    options.config[QStringLiteral("screen_width")] = QString::number(width);
    options.config[QStringLiteral("screen_height")] = QString::number(height);
    options.config[QStringLiteral("screencap_format")] = QString::number(format);
    return options;
}

}  // namespace

TEST_F(ScreenCaptureTest, PhonesWithoutAReadableFramebufferAreCapturedWithScreencap) {
    struct Case {
        const char* name;
        kftest::PhoneOptions options;
        int depth;  // 16 for RGB_565: the low bits are lost
        const char* transfer;
    };
    kftest::PhoneOptions kitkat;  // Android 4.4: screencap, but a terminal that adds CR
    kitkat.props[QStringLiteral("ro.build.version.sdk")] = QStringLiteral("19");
    kitkat.config = {{QStringLiteral("screencap"), QStringLiteral("1")},
                     {QStringLiteral("screen_width"), QStringLiteral("24")},
                     {QStringLiteral("screen_height"), QStringLiteral("40")}};
    // CompareWithTestPicture masks only at depth 16, so 24 and 32 are checked exactly alike.
    std::vector<Case> cases{
        {"today, RGBA_8888", TodayScreen(24, 40, 1), 32, "exec-out"},
        {"today, RGBX_8888", TodayScreen(24, 40, 2), 32, "exec-out"},
        {"today, RGB_888", TodayScreen(24, 40, 3), 24, "exec-out"},
        {"today, RGB_565", TodayScreen(24, 40, 4), 16, "exec-out"},
        {"Android 4.4, through the card", kitkat, 32, "pull"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.AddPhone(kSerial, c.options);
        // The Android 4.4 phone gets a file planted at the screencap path before the probe.
        if (c.options.config.value(QStringLiteral("kind")) != QLatin1String("today")) {
            standIn.WriteFile(kSerial, QStringLiteral("/system/bin/screencap"), {});
        }
        // Calls are cleared before ProbeShape, so the check that fb0 is never named covers the
        // probe as well.
        standIn.ClearCalls();
        const PhoneShape shape = ProbeShape(kSerial);
        EXPECT_FALSE(shape.OldStyle());
        CAndroidRaw shot;
        QString error;
        ASSERT_TRUE(ScreenCaptureThread::CapturePhone(shape, kSerial, {}, shot, &error))
            << error.toStdString();
        EXPECT_EQ(CompareWithTestPicture(shot.Image(), 24, 40, c.depth), "");
        EXPECT_GE(CountCalls(QLatin1String(c.transfer)), 1);
        EXPECT_EQ(CountCalls(QStringLiteral("/dev/graphics/fb0")), 0) << "never the framebuffer";
        // Nothing is left on the card.
        EXPECT_FALSE(standIn.Exists(kSerial, QStringLiteral("/sdcard/kestrelflasher-screen.raw")));
        standIn.RemovePhone(kSerial);
    }
}

TEST_F(CaptureLoopTest, APhoneOfTodayIsCapturedOnlyWhileItsScreenIsShown) {
    // The published probe carries the shape that ProbeShape found for the phone.
    standIn.AddPhone(kSerial, TodayScreen(24, 40, 1));
    PhoneInfo phone;
    phone.nState = phoneConnected;
    phone.strSerial = kSerial;
    phone.shape = ProbeShape(kSerial);
    info.PublishProbe(phone);
    standIn.ClearCalls();

    // SetLiveScreenShown is static, so the flag belongs to no particular thread object.
    ScreenCaptureThread::SetLiveScreenShown(false);
    thread.SetPauseForTesting(20);
    thread.Start();
    shotEvent.Set();
    ASSERT_TRUE(kftest::WaitUntil([&] { return !shotEvent.IsSet(); }));
    QThread::msleep(200);
    EXPECT_EQ(CountCalls(QStringLiteral("exec-out")), 0) << "hidden: no frame";

    ScreenCaptureThread::SetLiveScreenShown(true);
    // At least two notices show that cycles now run one after another.
    ASSERT_TRUE(kftest::WaitUntil([&] { return window.notices >= 2; }));
    EXPECT_EQ(CompareWithTestPicture(info.Screenshot().Image(), 24, 40, 32), "");

    // Hidden again: the cycle in progress ends and no further one starts.
    ScreenCaptureThread::SetLiveScreenShown(false);
    // The first 100 ms let the cycle in progress finish; after that, at most one more screencap
    // call may appear.
    QThread::msleep(100);
    const int calls = CountCalls(QStringLiteral("exec-out"));
    QThread::msleep(200);
    EXPECT_LE(CountCalls(QStringLiteral("exec-out")), calls + 1);
    thread.Stop();
}

TEST_F(ScreenCaptureTest, TwoDisplaysGiveTheFirstDisplaysScreen) {
    kftest::PhoneOptions options = kftest::TodayPhone();
    options.config[QStringLiteral("displays")] = QStringLiteral("2");
    options.config[QStringLiteral("screen_width")] = QStringLiteral("24");
    options.config[QStringLiteral("screen_height")] = QStringLiteral("40");
    standIn.AddPhone(QStringLiteral("T"), options);
    const QString path = m_tmp.filePath(QStringLiteral("x.png"));
    const CliRun run = RunCli(standIn.InstallProgram(QStringLiteral("kestrelflasher-cli")),
                              {QStringLiteral("screenshot"), path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The stand-in's second display shows the picture's negative: only display 0 matches.
    EXPECT_EQ(CompareWithTestPicture(QImage(path), 24, 40, 32), "");
    EXPECT_GE(CountCalls(QStringLiteral("-d")), 1) << "the display is named";

    // Where the id is unknown, the warning before the picture is skipped all the same.
    PhoneShape shape = ProbeShape(QStringLiteral("T"));
    // With the id cleared, no display is named in the call.
    shape.displayId.clear();
    CAndroidRaw shot;
    QString error;
    ASSERT_TRUE(ScreenCaptureThread::CapturePhone(shape, QStringLiteral("T"), {}, shot, &error))
        << error.toStdString();
    EXPECT_EQ(CompareWithTestPicture(shot.Image(), 24, 40, 32), "");
}
