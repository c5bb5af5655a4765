#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "controls/hoverbutton.h"
#include "mainwindow/bottomstatusview.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
#include "mainwindow/topview.h"
#include "marketjourney.h"
#include "pages/bootloaderview.h"
#include "pages/brushromview.h"
#include "pages/mymobileview.h"
#include "support/bootimagefile.h"
#include "support/fastbootstandin.h"
#include "support/marketsite.h"
#include "support/standin.h"
#include "uitest.h"

using namespace kf;

namespace {

// Object name of the top bar's phone button; ShowPhone finds the widget by QString::number of this
// value.
constexpr int kTopPhoneButton = 1005;

// The whole window with a phone whose bootloader is on the network, named in the settings file
// as a user names it.
class BootloaderWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous value is kept so TearDown can put it back; Phone writes under `config`, so
        // it must run after this redirection.
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", savedConfig); }

    // Names the phone's bootloader in the settings; returns its stand-in.
    std::unique_ptr<kftest::FastbootStandIn> Phone(const kftest::PhoneOptions& options) {
        standIn.AddPhone(QStringLiteral("P1"), options);
        auto bootloader = std::make_unique<kftest::FastbootStandIn>(standIn, QStringLiteral("P1"));
        // Creates the settings subdirectory first, so the file written below has a parent
        // directory.
        QDir().mkpath(config.filePath(QStringLiteral("KestrelFlasher")));
        EXPECT_TRUE(kftest::WriteBytes(
            config.filePath(QStringLiteral("KestrelFlasher/KestrelFlasher.conf")),
            "[fastboot]\nnetwork=" + bootloader->Serial().toUtf8() + "\n"));
        return bootloader;
    }

    // Every call writes to the same file name in scratch, so a later call replaces the earlier
    // image; the install question is expected to quote this name.
    QString Image(const QByteArray& bytes) {
        const QString path = scratch.filePath(QStringLiteral("twrp-3.7.0.img"));
        EXPECT_TRUE(kftest::WriteBytes(path, bytes));
        return path;
    }

    // The top bar's phone button, as the user looks for the phone.
    static void ShowPhone(CMainFrame& frame) {
        QTest::mouseClick(frame.TopView()->findChild<QWidget*>(QString::number(kTopPhoneButton)),
                          Qt::LeftButton);
    }

    // All of the page's fields sit in one label, so tests look for each field with contains rather
    // than comparing the whole text.
    static QString Fields(CBootloaderView* page) {
        return page->findChild<QLabel*>(QString::number(CBootloaderView::idFields))->text();
    }

    static void Click(CBootloaderView* page, int id) {
        QTest::mouseClick(page->Button(id), Qt::LeftButton);
    }

    kftest::StandIn standIn;
    QTemporaryDir config;
    QTemporaryDir scratch;
    QByteArray savedConfig;
};

TEST_F(BootloaderWindow, ShowsThePhoneWithItsFieldsAndBootsTwrpOnClicks) {
    // The default options give an unlocked phone with two slots and no recovery partition, as the
    // field checks below expect.
    const auto bootloader = Phone(kftest::TodayPhoneInBootloader());
    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    CMiddleFrm* middle = frame.MiddleFrm();
    CBootloaderView* page = middle->BootloaderView();
    // The click is repeated on each poll, because the page only switches once the device search
    // has found the phone; 60 s is the upper bound.
    ASSERT_TRUE(kftest::WaitFor(
        [&] {
            ShowPhone(frame);
            return middle->CurrentPage() == pageBootloader;
        },
        60000));
    EXPECT_TRUE(kftest::WaitFor([&] {
        return frame.BottomStatusView()->ConnectionText() ==
               QStringLiteral("手机处于Bootloader模式");
    }));
    EXPECT_EQ(page->findChild<QLabel*>(QString::number(CBootloaderView::idTitle))->text(),
              QStringLiteral("手机处于Bootloader模式"));
    const QString fields = Fields(page);
    // Each field is checked on its own, so a failure prints the missing field next to the whole
    // label text.
    for (const char* field :
         {"产品：swift", "序列号：P1", "Bootloader：已解锁", "当前槽位：a（共2个槽位）",
          "Bootloader版本：swift-1.4-10243189", "Recovery分区：无（恢复模式在boot分区中）"}) {
        EXPECT_TRUE(fields.contains(QString::fromUtf8(field))) << field << fields.toStdString();
    }
    // Booting is offered; installing is not, on an A/B phone without a recovery partition.
    EXPECT_TRUE(page->Button(CBootloaderView::idBootImage)->isEnabled());
    EXPECT_FALSE(page->Button(CBootloaderView::idInstallImage)->isEnabled());
    for (int id : {CBootloaderView::idRebootSystem, CBootloaderView::idRebootRecovery,
                   CBootloaderView::idRebootBootloader}) {
        EXPECT_TRUE(page->Button(id)->isEnabled()) << id;
    }
    // Processes pending events for 50 ms so the page has painted before the screenshot.
    QTest::qWait(50);
    kftest::SaveScreenshot(&frame, QStringLiteral("bootloader-page"));

    // An image that is no boot image is refused on the page; nothing goes out.
    const QString zip = scratch.filePath(QStringLiteral("rom.zip"));
    // Begins with the zip signature followed by 6000 filler bytes; the explicit length 4 keeps the
    // embedded bytes in the array.
    ASSERT_TRUE(kftest::WriteBytes(zip, QByteArray("PK\x03\x04", 4) + QByteArray(6000, 'z')));
    // Replaces the file dialog; the lambda captures by reference, so the path must outlive the
    // clicks.
    page->chooseImage = [&] { return zip; };
    Click(page, CBootloaderView::idBootImage);
    // Checked right after the click with no wait: the refusal is expected to come before any
    // background work starts.
    EXPECT_TRUE(page->StatusText().startsWith(QStringLiteral("不能继续：镜像不能使用")))
        << page->StatusText().toStdString();
    EXPECT_TRUE(bootloader->Commands().filter(QStringLiteral("download:")).isEmpty());

    // Built for product swift, matching the phone's product field.
    const QByteArray twrp = kftest::MakeTwrpImage("swift");
    const QString image = Image(twrp);
    page->chooseImage = [&] { return image; };
    Click(page, CBootloaderView::idBootImage);
    // Booting runs in the background; Busy stays true until it has finished.
    ASSERT_TRUE(kftest::WaitFor([&] { return !page->Busy(); }, 60000));
    EXPECT_EQ(page->StatusText(), QStringLiteral("手机已进入TWRP恢复模式"));
    EXPECT_EQ(bootloader->Booted(), twrp);
    kftest::SaveScreenshot(&frame, QStringLiteral("bootloader-page-twrp"));
}

TEST_F(BootloaderWindow, ALockedPhoneIsRefusedWithWhatUnlockingMeans) {
    // false gives the same phone with a locked bootloader.
    const auto bootloader = Phone(kftest::TodayPhoneInBootloader(false));
    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    CBootloaderView* page = frame.MiddleFrm()->BootloaderView();
    ASSERT_TRUE(kftest::WaitFor(
        [&] {
            ShowPhone(frame);
            return frame.MiddleFrm()->CurrentPage() == pageBootloader;
        },
        60000));
    EXPECT_TRUE(kftest::WaitFor([&] {
        return frame.BottomStatusView()->ConnectionText() ==
               QStringLiteral("手机处于Bootloader模式");
    }));
    EXPECT_TRUE(Fields(page).contains(QStringLiteral("Bootloader：已锁定")));
    const QString image = Image(kftest::MakeTwrpImage());
    page->chooseImage = [&] { return image; };
    // Even a valid image is refused; the status names the lock and says that unlocking erases all
    // data on the phone.
    Click(page, CBootloaderView::idBootImage);
    EXPECT_TRUE(page->StatusText().contains(QStringLiteral("已锁定")));
    EXPECT_TRUE(page->StatusText().contains(QStringLiteral("清除手机上的全部数据")));
    EXPECT_TRUE(bootloader->Commands().filter(QStringLiteral("download:")).isEmpty());
    kftest::SaveScreenshot(&frame, QStringLiteral("bootloader-page-locked"));
}

// A phone with a recovery partition: installing asks first, and a "no" sends nothing.
TEST_F(BootloaderWindow, InstallAsksFirstAndWritesTheRecoveryPartition) {
    kftest::PhoneOptions options = kftest::TodayPhoneInBootloader();
    // One slot makes the phone non-A/B, so the page reports a recovery partition and enables
    // installing.
    options.config.insert(QStringLiteral("fastboot_slot_count"), QStringLiteral("1"));
    const auto bootloader = Phone(options);
    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    CBootloaderView* page = frame.MiddleFrm()->BootloaderView();
    ASSERT_TRUE(kftest::WaitFor(
        [&] {
            ShowPhone(frame);
            // Also waits for the fields to report the recovery partition, so the install button is
            // only checked once they have been read.
            return frame.MiddleFrm()->CurrentPage() == pageBootloader &&
                   Fields(page).contains(QStringLiteral("Recovery分区：有"));
        },
        60000));
    ASSERT_TRUE(page->Button(CBootloaderView::idInstallImage)->isEnabled());
    const QByteArray twrp = kftest::MakeTwrpImage();
    const QString image = Image(twrp);
    page->chooseImage = [&] { return image; };
    QStringList questions;
    bool answer = false;
    // Records every question and returns `answer`, which is false for the first click.
    page->confirm = [&](const QString& question) {
        questions << question;
        return answer;
    };
    Click(page, CBootloaderView::idInstallImage);
    // Exactly one question for each click, quoting the image's file name and the partition.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().contains(QStringLiteral("twrp-3.7.0.img")));
    EXPECT_TRUE(questions.first().contains(QStringLiteral("recovery分区")));
    // After a "no" the page is idle and no download went out.
    EXPECT_FALSE(page->Busy());
    EXPECT_TRUE(bootloader->Commands().filter(QStringLiteral("download:")).isEmpty());

    answer = true;
    Click(page, CBootloaderView::idInstallImage);
    ASSERT_TRUE(kftest::WaitFor([&] { return !page->Busy(); }, 60000));
    EXPECT_EQ(page->StatusText(), QStringLiteral("手机已进入TWRP恢复模式"));
    // The recovery partition holds the exact image; the status shows the install also brought the
    // phone into TWRP.
    EXPECT_EQ(bootloader->Flashed(QStringLiteral("recovery")), twrp);
}

// The custom-ROM journey of a phone of today, as one piece through the window's own controls:
// an unlocked phone with its stock recovery → "重启到Bootloader" → boot a TWRP image from the
// bootloader page → the phone comes up in TWRP, and the window offers it → the market's package
// flashed through the wizard, live in TWRP → the phone restarts with the new build.
TEST_F(BootloaderWindow, JourneyFromAndroidThroughTheBootloaderIntoTwrpToTheNewBuild) {
    const QString newBuild = QStringLiteral("Kestrel/swift/swift:14/KOS23/230:user/release-keys");
    // The package's properties: the build it installs, its incremental number and timestamp, and
    // the device it is for, which matches the phone's product swift.
    kftest::MarketJourney market("post-build=" + newBuild.toUtf8() +
                                 "\npost-build-incremental=230\npost-timestamp=1764547200\n"
                                 "pre-device=swift\n");
    kftest::PhoneOptions phone = kftest::TodayPhoneInBootloader();
    // Starts the phone in Android rather than in the bootloader that the base options describe.
    phone.state = QStringLiteral("device");
    // A stock recovery, so the journey reaches TWRP only by booting an image from the bootloader
    // page.
    phone.config.insert(QStringLiteral("recovery"), QStringLiteral("stock"));
    phone.config.insert(QStringLiteral("reboot_offline_ms"), QStringLiteral("300"));
    phone.config.insert(QStringLiteral("push_bytes_per_s"), QStringLiteral("4000000"));
    const auto bootloader = Phone(phone);
    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    CMiddleFrm* middle = frame.MiddleFrm();
    // The market page must be ready before the wizard can flash its package later on.
    ASSERT_TRUE(kftest::MainPageReady(middle->RomMarketView()));
    ASSERT_TRUE(kftest::WaitFor(
        [&] { return frame.GetPhoneInfo().Snapshot().nState == phoneConnected; }, 30000));
    const QString oldBuild = frame.GetPhoneInfo().Snapshot().strFingerprint;
    // The old build must differ from the package's, or the final wait could pass without anything
    // having been flashed.
    ASSERT_NE(oldBuild, newBuild);
    ShowPhone(frame);
    // A single click is enough here, since the phone is already connected.
    ASSERT_EQ(middle->CurrentPage(), pagePhone);
    kftest::SaveScreenshot(&frame, QStringLiteral("journey-today-phone"));

    // The phone page's reboot button sends the phone into the bootloader; the window then switches
    // to the bootloader page by itself.
    QTest::mouseClick(middle->MyMobileView()->Button(CMyMobileView::idRebootBootloader),
                      Qt::LeftButton);
    CBootloaderView* page = middle->BootloaderView();
    ASSERT_TRUE(kftest::WaitFor([&] { return middle->CurrentPage() == pageBootloader; }, 60000));
    kftest::SaveScreenshot(&frame, QStringLiteral("journey-bootloader"));

    const QByteArray twrp = kftest::MakeTwrpImage("swift");
    const QString image = Image(twrp);
    page->chooseImage = [&] { return image; };
    QTest::mouseClick(page->Button(CBootloaderView::idBootImage), Qt::LeftButton);
    ASSERT_TRUE(kftest::WaitFor([&] { return !page->Busy(); }, 60000));
    ASSERT_EQ(page->StatusText(), QStringLiteral("手机已进入TWRP恢复模式"));
    EXPECT_EQ(bootloader->Booted(), twrp);

    // The device search finds the phone in TWRP and offers it: connected, in TWRP, with what a
    // recovery can tell and no Android version read from the recovery's own build.
    const QString inTwrp = QStringLiteral("已连接： Heron Swift 7 Pro（TWRP恢复模式）");
    ASSERT_TRUE(kftest::WaitFor(
        [&] { return frame.BottomStatusView()->ConnectionText() == inTwrp; }, 60000))
        << frame.BottomStatusView()->ConnectionText().toStdString();
    // A snapshot taken once; the field checks below all read the same state.
    const PhoneInfo there = frame.GetPhoneInfo().Snapshot();
    EXPECT_EQ(there.nState, phoneConnected);
    EXPECT_EQ(there.shape.mode, PhoneMode::twrp);
    EXPECT_TRUE(there.strAndroidVersion.isEmpty());
    EXPECT_TRUE(there.strFingerprint.isEmpty());
    EXPECT_TRUE(there.screenshot.IsNull()) << "Android's last frame is not the recovery's";
    EXPECT_EQ(middle->CurrentPage(), pagePhone);
    kftest::SaveScreenshot(&frame, QStringLiteral("journey-twrp"));

    // The callback runs inside the wizard and checks that it chose the TWRP path and says so. The
    // returned lines are the wizard's log, which must hold exactly one success line.
    const QStringList lines = kftest::FlashThroughTheWizard(
        frame, market, QStringLiteral("journey-twrp-"), [](CBrushRomView* wizard) {
            EXPECT_EQ(wizard->ChosenPath().method, RecoveryMethod::Twrp);
            const auto* path =
                wizard->findChild<QLabel*>(QString::number(CBrushRomView::idPathLine));
            EXPECT_EQ(path->text(), QStringLiteral("通过 TWRP 刷入"));
        });
    EXPECT_TRUE(lines.filter(QStringLiteral("刷机成功")).size() == 1)
        << lines.join('|').toStdString();
    // Back in Android with the package's build.
    ASSERT_TRUE(kftest::WaitFor(
        [&] {
            // All three must hold together: connected, back in Android, and reporting the
            // package's build.
            const PhoneInfo now = frame.GetPhoneInfo().Snapshot();
            return now.nState == phoneConnected && now.shape.mode == PhoneMode::android &&
                   now.strFingerprint == newBuild;
        },
        60000))
        << frame.GetPhoneInfo().Snapshot().strFingerprint.toStdString();
    EXPECT_TRUE(kftest::WaitFor([&] {
        return frame.BottomStatusView()->ConnectionText() ==
               QStringLiteral("已连接： Heron Swift 7 Pro");
    })) << frame.BottomStatusView()->ConnectionText().toStdString();
    kftest::SaveScreenshot(&frame, QStringLiteral("journey-twrp-new-build"));
    frame.close();
}

}  // namespace
