#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "controls/bitmapresource.h"
#include "controls/bmpprogctrl.h"
#include "controls/hoverbutton.h"
#include "controls/listboxch.h"
#include "controls/previewrect.h"
#include "devicelink/phoneinfo.h"
#include "pages/brushromview.h"
#include "platform/appmessage.h"
#include "platform/windowregistry.h"
#include "support/rompackage.h"
#include "support/standin.h"
#include "uitest.h"

#include <QMessageBox>
#include <QSet>

using namespace kf;

namespace {

using View = CBrushRomView;

// The flash wizard on its own, on a phone record of the test's, beside the phone stand-in.
class WizardTest : public ::testing::Test {
protected:
    explicit WizardTest(const char* serial = "KFWIZ0001") : m_serial(QString::fromLatin1(serial)) {
        // Jobs claim their phone in the private temporary folder: one of this test's own, so
        // tests running side by side never hold each other's phone.
        m_savedTmpDir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        m_standin.AddPhone(m_serial);
        SetPhone(true);
        m_view.SetPhoneInfo(&m_phone);
        QObject::connect(&m_view, &View::showPage, [this](int page) { m_pagesShown << page; });
        m_view.show();
    }

    ~WizardTest() override {
        if (m_savedTmpDir.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_savedTmpDir);
        }
    }

    void SetPhone(bool connected, const QString& serial = {}) {
        PhoneInfo info;
        info.nState = connected ? phoneConnected : phoneAbsent;
        info.strSerial = connected ? (serial.isEmpty() ? m_serial : serial) : QString();
        m_phone.PublishProbe(info);
    }

    template <typename T = QWidget>
    T* Control(int id) {
        T* control = m_view.findChild<T*>(QString::number(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    bool Shown(int id) { return !Control(id)->isHidden(); }
    // Clicks a control; a package check it starts is waited for, and a confirmation the press
    // opens is confirmed, as its user would.
    void Click(int id) {
        QTest::mouseClick(Control(id), Qt::LeftButton);
        WaitForCheck();
        kftest::ConfirmJob(&m_view);
    }
    void WaitForCheck() {
        ASSERT_TRUE(kftest::WaitFor([&] { return !m_view.IsCheckingPackage(); }));
    }
    int Bar(int id) { return Control<CBmpProgCtrl>(id)->GetPos(); }
    int StepPicture() { return Control<QLabel>(View::idStepPicture)->property("bitmap").toInt(); }
    QString Caption(int id) { return Control<CHoverButton>(id)->Caption(); }
    CListBoxCH* List() { return m_view.Messages(); }
    QStringList Lines() {
        QStringList lines;
        for (int i = 0; i < List()->count(); ++i) {
            lines << List()->ItemText(i);
        }
        return lines;
    }
    // Which of the list's icons a line carries (177 heading, 178 item, 179 warning).
    int Icon(int row) {
        const QImage shown = List()->item(row)->data(Qt::UserRole + 1).value<QPixmap>().toImage();
        for (int icon : {177, 178, 179}) {
            if (LoadBitmapResource(icon, List()->devicePixelRatioF()).toImage() == shown) {
                return icon;
            }
        }
        return 0;
    }

    // Browse, choose the file in Qt's open-file dialog, accept.
    void Browse(const QString& path) {
        Click(View::idBrowse);
        QFileDialog* dialog = m_view.FileDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->nameFilters(), QStringList({QStringLiteral("Android Rom 刷机包 (*.zip)"),
                                                      QStringLiteral("所有文件 (*)")}));
        dialog->selectFile(path);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        ASSERT_TRUE(kftest::WaitFor([&] { return m_view.FileDialog() == nullptr; }));
        WaitForCheck();
    }
    QString Package(const QString& name, const kftest::RomPackage& package = {}) {
        const QString path = m_tmp.filePath(name);
        EXPECT_TRUE(kftest::WriteRomPackage(path, package));
        return path;
    }
    bool WaitForJobEnd() {
        return kftest::WaitFor([&] { return !m_view.IsJobRunning(); }, 60000);
    }
    void Screenshot(const QString& name) {
        // Lists lay their lines out on the next pass of the event loop.
        QTest::qWait(50);
        kftest::SaveScreenshot(&m_view, name);
    }

    QString m_serial;
    QTemporaryDir m_tmp;
    QByteArray m_savedTmpDir;
    kftest::StandIn m_standin;
    SharedPhoneInfo m_phone;
    View m_view;
    QList<int> m_pagesShown;
};

const QStringList kStep0Lines = {
    QStringLiteral("警告文字："),
    QStringLiteral("1.刷机前请确保手机有30%以上的电量，并打开手机上的USB调试模式"),
    QStringLiteral("2.刷入新系统后，原先的联系人、短信和已安装软件会被清空，请先备份好个人资料"),
};

TEST_F(WizardTest, StartsAtStepZeroWithEveryControlInPlace) {
    EXPECT_EQ(g_windowRegistry.Get(slotFlashWizard), &m_view);
    EXPECT_EQ(m_view.size(), QSize(980, 520));
    const struct {
        int id;
        QRect place;
    } places[] = {
        {View::idBrowse, {696, 246, 77, 41}},       {View::idNext, {834, 470, 107, 40}},
        {View::idBack, {706, 470, 107, 40}},        {View::idRoot, {188, 470, 107, 40}},
        {View::idStepPicture, {188, 80, 645, 41}},  {View::idStepBar, {188, 121, 644, 7}},
        {View::idFileBox, {372, 246, 315, 42}},     {View::idFileIcon, {316, 246, 43, 42}},
        {View::idBackup, {200, 230, 80, 20}},       {View::idBackupHint, {270, 230, 300, 20}},
        {View::idFlashNew, {200, 280, 100, 20}},    {View::idFlashNewHint, {295, 280, 300, 20}},
        {View::idFlashUpdate, {200, 300, 150, 20}}, {View::idFlashUpdateHint, {350, 300, 300, 20}},
        {View::idMessages, {188, 340, 500, 100}},
    };
    for (const auto& p : places) {
        EXPECT_EQ(Control(p.id)->geometry(), p.place) << p.id;
    }
    EXPECT_EQ(Caption(View::idBrowse), QStringLiteral("浏览"));
    EXPECT_EQ(Caption(View::idNext), QStringLiteral("下一步"));
    EXPECT_EQ(Caption(View::idBack), QStringLiteral("返回"));
    EXPECT_EQ(Caption(View::idRoot), QStringLiteral("一键Root"));
    EXPECT_EQ(Control<CPreviewRect>(View::idFileBox)->Caption(),
              QStringLiteral("点击浏览按钮，选择想要刷入的ROM的文件"));
    EXPECT_TRUE(Control<QCheckBox>(View::idBackup)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(View::idFlashNew)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(View::idFlashUpdate)->isChecked());
    EXPECT_EQ(StepPicture(), 146);
    EXPECT_EQ(Bar(View::idStepBar), 84);
    EXPECT_EQ(Lines(), kStep0Lines);
    EXPECT_EQ(Icon(0), 179);
    EXPECT_EQ(Icon(1), 178);
    EXPECT_EQ(List()->BackColor(), QColor(236, 243, 251));
    for (int id : {View::idBackup, View::idFlashNew, View::idRoot, View::idFlashingLabel,
                   View::idTransferBar}) {
        EXPECT_FALSE(Shown(id)) << id;
    }
    Screenshot(QStringLiteral("wizard-step0"));

    // Next without a package stays; back hands over to the market page.
    Click(View::idNext);
    EXPECT_EQ(m_view.Step(), View::stepChooseRom);
    Click(View::idBack);
    EXPECT_EQ(m_pagesShown, QList<int>{pageMarket});
}

// The whole flash through the stand-in phone: the package goes to the phone, recovery runs the
// script, step 3 appears, and the phone's return brings recovery's verdict.
TEST_F(WizardTest, FlashesThroughTheStandInAndTellsTheVerdict) {
    m_standin.SetConfig(m_serial, QStringLiteral("push_bytes_per_s"), QStringLiteral("1500000"));
    kftest::RomPackage good;
    good.exactSize = 3000000;
    const QString rom = Package(QStringLiteral("我的 ROM/good rom.zip"), good);
    Browse(rom);
    EXPECT_EQ(m_view.RomPath(), rom);
    EXPECT_EQ(m_view.RomSize(), 3000000u);
    EXPECT_EQ(m_phone.Snapshot().strRomPath, rom);
    EXPECT_EQ(Control<CPreviewRect>(View::idFileBox)->Caption(), CPreviewRect::ShortenCaption(rom));
    EXPECT_EQ(Lines(), kStep0Lines);

    Click(View::idNext);
    ASSERT_EQ(m_view.Step(), View::stepOptions);
    EXPECT_EQ(StepPicture(), 147);
    EXPECT_EQ(Bar(View::idStepBar), 251);
    for (int id :
         {View::idBackup, View::idBackupHint, View::idFlashNew, View::idFlashNewHint,
          View::idFlashUpdate, View::idFlashUpdateHint, View::idRoot, View::idNext, View::idBack}) {
        EXPECT_TRUE(Shown(id)) << id;
    }
    for (int id : {View::idBrowse, View::idFileBox, View::idFileIcon, View::idFlashingLabel,
                   View::idTransferBar}) {
        EXPECT_FALSE(Shown(id)) << id;
    }
    EXPECT_TRUE(Lines().isEmpty());
    // The root button says that the program does not root phones, and how it is usually done.
    Click(View::idRoot);
    auto* rootInfo = m_view.findChild<QMessageBox*>(QStringLiteral("rootInfo"));
    ASSERT_TRUE(rootInfo && rootInfo->isVisible());
    EXPECT_TRUE(rootInfo->text().contains(QStringLiteral("本程序不能Root手机")));
    EXPECT_TRUE(rootInfo->text().contains(QStringLiteral("Root刷机包")));
    QTest::keyClick(rootInfo, Qt::Key_Escape);
    EXPECT_EQ(m_view.Step(), View::stepOptions);
    EXPECT_TRUE(m_pagesShown.isEmpty());
    // Keep data, no backup: the script then only installs.
    Click(View::idBackup);
    QTest::mouseClick(Control(View::idFlashUpdate), Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_FALSE(Control<QCheckBox>(View::idBackup)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(View::idFlashNew)->isChecked());
    Screenshot(QStringLiteral("wizard-step1"));

    Click(View::idNext);
    ASSERT_EQ(m_view.Step(), View::stepFlashing);
    EXPECT_TRUE(m_view.IsJobRunning());
    EXPECT_EQ(StepPicture(), 148);
    EXPECT_EQ(Bar(View::idStepBar), 440);
    EXPECT_EQ(Control(View::idFlashingLabel)->geometry(), QRect(188, 160, 100, 25));
    EXPECT_EQ(Control(View::idTransferBar)->geometry(), QRect(188, 180, 644, 15));
    EXPECT_EQ(Control(View::idMessages)->geometry(), QRect(188, 220, 500, 300));
    for (int id : {View::idFileBox, View::idBackup, View::idRoot, View::idNext, View::idBack}) {
        EXPECT_FALSE(Shown(id)) << id;
    }
    // The bar moves while the package is copied.
    ASSERT_TRUE(kftest::WaitFor(
        [&] { return Bar(View::idTransferBar) > 100 || m_view.Step() == View::stepDone; }));
    if (m_view.Step() == View::stepFlashing) {
        Screenshot(QStringLiteral("wizard-step2"));
    }

    ASSERT_TRUE(kftest::WaitFor([&] { return m_view.Step() == View::stepDone; }, 60000))
        << Lines().join('|').toStdString();
    // "Done" waits for recovery's verdict.
    EXPECT_EQ(StepPicture(), 148);
    EXPECT_EQ(Bar(View::idStepBar), 644);
    EXPECT_EQ(Bar(View::idTransferBar), 644);
    EXPECT_EQ(Caption(View::idNext), QStringLiteral("完 成"));
    EXPECT_TRUE(Shown(View::idNext));
    EXPECT_EQ(Control(View::idMessages)->geometry(), QRect(166, 220, 500, 300));
    // The closing words, then the wait for recovery's verdict.
    ASSERT_EQ(List()->count(), 8);
    EXPECT_EQ(Lines().first(),
              QStringLiteral("手机已重启到恢复模式，正在自动刷机，这个过程需要5-15分钟，"));
    EXPECT_TRUE(Lines().filter(QStringLiteral("恭喜")).isEmpty());
    ASSERT_TRUE(WaitForJobEnd());

    // The phone holds the package, and its recovery ran the script and installed it.
    const QString onPhone = QStringLiteral("/sdcard/KestrelFlasher/good rom.zip");
    EXPECT_EQ(m_standin.ReadFile(m_serial, onPhone).size(), 3000000);
    EXPECT_FALSE(m_standin.Exists(m_serial, QStringLiteral("/cache/recovery/extendedcommand")));
    QFile installed(m_standin.Folder() + QStringLiteral("phones/%1/installed").arg(m_serial));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(installed.readAll()).trimmed(), onPhone);

    // The phone's return brings the verdict, once.
    ASSERT_TRUE(kftest::WaitFor([&] { return List()->count() == 9; }, 60000));
    EXPECT_TRUE(Lines().last().startsWith(QStringLiteral("刷机成功")))
        << Lines().last().toStdString();
    EXPECT_EQ(Icon(8), 178);
    EXPECT_EQ(StepPicture(), 180);
    Screenshot(QStringLiteral("wizard-step3"));
    QTest::qWait(300);
    EXPECT_EQ(List()->count(), 9);

    // Done: back to step 0 and the market page; back stays hidden until step 1.
    Click(View::idNext);
    EXPECT_EQ(m_view.Step(), View::stepChooseRom);
    EXPECT_EQ(m_pagesShown, QList<int>{pageMarket});
    EXPECT_EQ(Caption(View::idNext), QStringLiteral("下一步"));
    EXPECT_FALSE(Shown(View::idBack));
    EXPECT_TRUE(Shown(View::idBrowse));

    // A package whose installer gives up: the verdict says so with recovery's own words.
    kftest::RomPackage broken;
    broken.updaterScript = "abort(\"This package is for another phone\");\n";
    Browse(Package(QStringLiteral("broken.zip"), broken));
    Click(View::idNext);
    EXPECT_TRUE(Shown(View::idBack));
    Click(View::idNext);
    ASSERT_TRUE(kftest::WaitFor([&] { return m_view.Step() == View::stepDone; }, 60000))
        << Lines().join('|').toStdString();
    ASSERT_TRUE(WaitForJobEnd());
    ASSERT_TRUE(kftest::WaitFor([&] { return List()->count() > 8; }, 60000));
    const QStringList lines = Lines().mid(8);
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("刷机失败")))
        << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("E:Error in /sdcard/KestrelFlasher/broken.zip")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Installation aborted.")));
    EXPECT_EQ(Icon(8), 179);
    Screenshot(QStringLiteral("wizard-step3-failed"));
}

TEST_F(WizardTest, PackagesRecoveryCannotInstallStayAtStepZeroWithTheReason) {
    QFile text(m_tmp.filePath(QStringLiteral("notes.zip")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are notes, not a ROM\n");
    text.close();
    kftest::RomPackage bare;
    bare.updateBinary = bare.updaterScriptEntry = false;
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {text.fileName(), "zip"},
        {Package(QStringLiteral("plain.zip"), bare), "刷机脚本"},
    };
    for (const auto& c : cases) {
        Browse(c.path);
        Click(View::idNext);
        EXPECT_EQ(m_view.Step(), View::stepChooseRom);
        ASSERT_EQ(List()->count(), 4);
        EXPECT_EQ(Lines().mid(0, 3), kStep0Lines);
        EXPECT_TRUE(Lines().last().startsWith(QStringLiteral("不能刷入")));
        EXPECT_TRUE(Lines().last().contains(QString::fromUtf8(c.reason)))
            << Lines().last().toStdString();
        EXPECT_EQ(Icon(3), 179);
    }
    Screenshot(QStringLiteral("wizard-step0-refused"));
    EXPECT_TRUE(m_standin.Calls().isEmpty());

    // A good one in its place clears the reason and moves on.
    Browse(Package(QStringLiteral("good.zip")));
    EXPECT_EQ(Lines(), kStep0Lines);
    Click(View::idNext);
    EXPECT_EQ(m_view.Step(), View::stepOptions);
}

// No phone: next does nothing in steps 0 to 2, and "完 成" still leads back.
TEST_F(WizardTest, WithoutAPhoneNextOnlyFinishes) {
    // Without a package, next says to choose one.
    Click(View::idNext);
    EXPECT_EQ(m_view.Step(), View::stepChooseRom);
    EXPECT_TRUE(Lines().last().contains(QStringLiteral("选择要刷入的刷机包")));
    const QString rom = Package(QStringLiteral("rom.zip"));
    Browse(rom);
    SetPhone(false);
    Click(View::idNext);
    EXPECT_EQ(m_view.Step(), View::stepChooseRom);
    EXPECT_TRUE(Lines().last().startsWith(QStringLiteral("没有可用的手机")));
    Screenshot(QStringLiteral("wizard-step0-no-phone"));
    SetPhone(true);
    Click(View::idNext);
    ASSERT_EQ(m_view.Step(), View::stepOptions);
    SetPhone(false);
    Click(View::idNext);
    EXPECT_EQ(m_view.Step(), View::stepOptions);
    EXPECT_FALSE(m_view.IsJobRunning());

    // A phone the stand-in does not know: the check refuses it before any copy, and says why.
    SetPhone(true, QStringLiteral("GONE0001"));
    Click(View::idNext);
    ASSERT_EQ(m_view.Step(), View::stepFlashing);
    ASSERT_TRUE(WaitForJobEnd());
    EXPECT_TRUE(Shown(View::idBack));
    EXPECT_EQ(Bar(View::idTransferBar), 0);
    const QStringList lines = Lines();
    const int failed = int(lines.indexOf(QStringLiteral("检查未通过，没有传输任何文件")));
    ASSERT_GE(failed, 0) << lines.join('|').toStdString();
    EXPECT_EQ(Icon(failed), 178);
    // The job's reason follows, as many lines as it needs within the list's width.
    ASSERT_GT(lines.size(), failed + 1);
    EXPECT_EQ(Icon(failed + 1), 179);
    EXPECT_TRUE(lines.mid(failed + 1).join(' ').contains(QStringLiteral("GONE0001")))
        << lines.join('|').toStdString();
    Screenshot(QStringLiteral("wizard-step2-failed"));

    SetPhone(false);
    Click(View::idNext);
    EXPECT_EQ(m_view.Step(), View::stepFlashing);
    EXPECT_TRUE(Lines().last().startsWith(QStringLiteral("没有可用的手机")));
    // Back shows step 1 again, options and all, from where a new job could start.
    Click(View::idBack);
    EXPECT_EQ(m_view.Step(), View::stepOptions);
    for (int id :
         {View::idBackup, View::idFlashNew, View::idFlashUpdate, View::idNext, View::idBack}) {
        EXPECT_TRUE(Shown(id)) << id;
    }

    PostAppMessage(&m_view, WM_FLASH_STATUS, 0);
    ASSERT_TRUE(kftest::WaitFor([&] { return m_view.Step() == View::stepDone; }));
    Click(View::idNext);
    EXPECT_EQ(m_view.Step(), View::stepChooseRom);
    EXPECT_EQ(m_pagesShown, QList<int>{pageMarket});
}

// 161,000,000 of 322,000,000 bytes is half the bar: the product does not fit 32 bits.
TEST_F(WizardTest, TransferBarUsesSixtyFourBitArithmetic) {
    kftest::RomPackage big;
    big.exactSize = 322000000;
    const QString rom = Package(QStringLiteral("big.zip"), big);
    const QString path = rom;
    g_windowRegistry.Send(slotFlashWizard, WM_FLASH_PACKAGE, 0, reinterpret_cast<qintptr>(&path));
    EXPECT_EQ(m_view.RomSize(), 322000000u);
    // Not yet in step 2: nothing moves.
    SendAppMessage(&m_view, WM_JOB_PROGRESS, 0, 161000000);
    EXPECT_EQ(Bar(View::idTransferBar), 0);
    SetPhone(true, QStringLiteral("GONE0002"));
    Click(View::idNext);
    Click(View::idNext);
    ASSERT_EQ(m_view.Step(), View::stepFlashing);
    ASSERT_TRUE(WaitForJobEnd());
    SendAppMessage(&m_view, WM_JOB_PROGRESS, 0, 161000000);
    EXPECT_EQ(Bar(View::idTransferBar), 322);
    // Beyond the package's size the position passes 644 and the bar ignores it.
    SendAppMessage(&m_view, WM_JOB_PROGRESS, 0, 400000000);
    EXPECT_EQ(Bar(View::idTransferBar), 322);
    SendAppMessage(&m_view, WM_JOB_PROGRESS, 0, 322000000);
    EXPECT_EQ(Bar(View::idTransferBar), 644);
    QFile::remove(rom);
}

TEST_F(WizardTest, PackageFromTheMarketCountsOnlyInTheFirstTwoSteps) {
    const QString first = Package(QStringLiteral("first.zip"));
    const QString second = Package(QStringLiteral("second.zip"));
    auto hand = [this](const QString& path) {
        g_windowRegistry.Send(slotFlashWizard, WM_FLASH_PACKAGE, 0,
                              reinterpret_cast<qintptr>(&path));
        WaitForCheck();
    };
    hand(first);
    EXPECT_EQ(m_view.RomPath(), first);
    EXPECT_EQ(m_view.Step(), View::stepChooseRom);
    Click(View::idNext);
    ASSERT_EQ(m_view.Step(), View::stepOptions);
    hand(second);
    EXPECT_EQ(m_view.RomPath(), second);
    EXPECT_EQ(m_phone.Snapshot().strRomPath, second);
    EXPECT_EQ(m_view.Step(), View::stepChooseRom);
    EXPECT_EQ(Lines(), kStep0Lines);

    // A job that fails at once leaves step 2 in place for the next package.
    SetPhone(true, QStringLiteral("GONE0003"));
    Click(View::idNext);
    Click(View::idNext);
    ASSERT_EQ(m_view.Step(), View::stepFlashing);
    hand(first);
    EXPECT_EQ(m_view.RomPath(), second);
    EXPECT_EQ(m_view.Step(), View::stepFlashing);
    ASSERT_TRUE(WaitForJobEnd());
    PostAppMessage(&m_view, WM_FLASH_STATUS, 0);
    ASSERT_TRUE(kftest::WaitFor([&] { return m_view.Step() == View::stepDone; }));
    hand(first);
    EXPECT_EQ(m_view.RomPath(), second);
    EXPECT_EQ(m_view.Step(), View::stepDone);
}

TEST_F(WizardTest, ASecondPressWhileTheJobRunsStartsNoSecondJob) {
    m_standin.SetConfig(m_serial, QStringLiteral("push_bytes_per_s"), QStringLiteral("1000000"));
    kftest::RomPackage slow;
    slow.exactSize = 3000000;
    Browse(Package(QStringLiteral("slow.zip"), slow));
    Click(View::idNext);
    Click(View::idNext);
    ASSERT_TRUE(m_view.IsJobRunning());
    const CRecoveryJob* job = m_view.FlashThread();
    // A failure report while the job still runs: back, then next stays on step 1, says why,
    // and keeps its buttons.
    SendAppMessage(&m_view, WM_FLASH_STATUS, 1);
    Click(View::idBack);
    ASSERT_EQ(m_view.Step(), View::stepOptions);
    Click(View::idNext);
    EXPECT_EQ(m_view.Step(), View::stepOptions);
    EXPECT_TRUE(Lines().last().contains(QStringLiteral("请稍候再试")));
    EXPECT_TRUE(Shown(View::idNext) && Shown(View::idBack));
    EXPECT_EQ(m_view.FlashThread(), job);
    ASSERT_TRUE(WaitForJobEnd());
    int pushes = 0;
    for (const QStringList& call : m_standin.Calls()) {
        pushes += call.contains(QStringLiteral("push")) &&
                  call.last().startsWith(QStringLiteral("/sdcard/KestrelFlasher/"));
    }
    EXPECT_EQ(pushes, 1);

    // Code 1 with an empty list has no line to replace: only the back button shows.
    ASSERT_TRUE(kftest::WaitFor([&] { return m_view.Step() == View::stepDone; }));
    Click(View::idNext);
    Click(View::idNext);
    ASSERT_EQ(m_view.Step(), View::stepOptions);
    ASSERT_EQ(List()->count(), 0);
    Control(View::idBack)->hide();
    SendAppMessage(&m_view, WM_FLASH_STATUS, 1);
    EXPECT_EQ(List()->count(), 0);
    EXPECT_TRUE(Shown(View::idBack));
}

// The check before any copy: a package for another model never reaches the phone.
TEST_F(WizardTest, APackageForAnotherModelIsRefusedOnNextWithBothModels) {
    kftest::RomPackage other;
    other.updaterScript =
        "assert(getprop(\"ro.product.device\") == \"passion\" ||\n"
        "       getprop(\"ro.build.product\") == \"passion\");\n";
    Browse(Package(QStringLiteral("passion.zip"), other));
    Click(View::idNext);
    ASSERT_EQ(m_view.Step(), View::stepOptions);
    Click(View::idNext);
    ASSERT_TRUE(WaitForJobEnd());
    const QString said = Lines().join(QString());
    EXPECT_TRUE(said.contains(QStringLiteral("这个刷机包是给passion的，这部手机是falcon")))
        << said.toStdString();
    EXPECT_TRUE(Shown(View::idBack));
    for (const QStringList& call : m_standin.Calls()) {
        EXPECT_FALSE(call.contains(QStringLiteral("push")) ||
                     call.contains(QStringLiteral("reboot")));
    }
    Screenshot(QStringLiteral("wizard-step2-refused"));
}

// Before a flash that wipes data the wizard names what is lost and whether a backup comes
// first; "取消" starts nothing. During the copy it shows its figures and a stop button that
// ends the copy and takes the part sent back.
TEST_F(WizardTest, AWipeIsConfirmedAndACopyCanBeStopped) {
    m_standin.SetConfig(m_serial, QStringLiteral("push_bytes_per_s"), QStringLiteral("400000"));
    kftest::RomPackage slow;
    slow.exactSize = 6000000;
    Browse(Package(QStringLiteral("wipe.zip"), slow));
    Click(View::idNext);
    ASSERT_EQ(m_view.Step(), View::stepOptions);
    Click(View::idBackup);  // no backup: the question says the data cannot come back
    QTest::mouseClick(Control(View::idNext), Qt::LeftButton);
    auto* box = m_view.findChild<QMessageBox*>(QStringLiteral("confirmJob"));
    ASSERT_TRUE(box && box->isVisible());
    EXPECT_TRUE(box->text().contains(QStringLiteral("清空手机上的联系人")));
    EXPECT_TRUE(box->text().contains(QStringLiteral("没有选择系统备份")));
    Screenshot(QStringLiteral("wizard-confirm-wipe"));
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(kftest::WaitFor([&] { return !box || !box->isVisible(); }));
    EXPECT_EQ(m_view.Step(), View::stepOptions);
    EXPECT_FALSE(m_view.IsJobRunning());

    Click(View::idNext);  // confirmed this time
    ASSERT_EQ(m_view.Step(), View::stepFlashing);
    EXPECT_TRUE(Shown(View::idStop));
    ASSERT_TRUE(kftest::WaitFor([&] {
        return Control<QLabel>(View::idTransferFigures)->text().contains(QStringLiteral("MB/s"));
    }));
    EXPECT_TRUE(
        Control<QLabel>(View::idTransferFigures)->text().contains(QStringLiteral("/ 5.7 MB")));
    Screenshot(QStringLiteral("wizard-copy-figures"));
    Click(View::idStop);
    ASSERT_TRUE(WaitForJobEnd());
    EXPECT_TRUE(Lines().join(' ').contains(QStringLiteral("已停止")))
        << Lines().join('|').toStdString();
    EXPECT_FALSE(m_standin.Exists(m_serial, QStringLiteral("/sdcard/KestrelFlasher/wipe.zip")));
    EXPECT_TRUE(m_standin.RunningPids().isEmpty());
    // Back shows the options with every control, and says the last attempt failed.
    Click(View::idBack);
    ASSERT_EQ(m_view.Step(), View::stepOptions);
    for (int id : {View::idBackup, View::idFlashNew, View::idFlashUpdate, View::idRoot,
                   View::idNext, View::idBack}) {
        EXPECT_TRUE(Shown(id)) << id;
    }
    EXPECT_TRUE(Lines().join(' ').contains(QStringLiteral("上一次刷机没有成功")));
}

// The keyboard reaches "返回" and "下一步" with Tab, and Enter presses "下一步".
TEST_F(WizardTest, TabReachesBackAndNextAndEnterPressesNext) {
    Browse(Package(QStringLiteral("keys.zip")));
    m_view.show();
    m_view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_view));
    Control(View::idBrowse)->setFocus();
    QSet<QString> reached;
    for (int i = 0; i < 8 && m_view.focusWidget(); ++i) {
        QTest::keyClick(m_view.focusWidget(), Qt::Key_Tab);
        reached << m_view.focusWidget()->objectName();
    }
    EXPECT_TRUE(reached.contains(QString::number(View::idBack)));
    EXPECT_TRUE(reached.contains(QString::number(View::idNext)));
    Control(View::idNext)->setFocus();
    QTest::keyClick(&m_view, Qt::Key_Return);
    EXPECT_EQ(m_view.Step(), View::stepOptions);
}

// The package check runs on a worker: the page says so at once and shows the result when it
// comes back, and a press on "下一步" meanwhile moves on once the package passed.
TEST_F(WizardTest, ThePackageCheckRunsOffTheWindowsThread) {
    const QString path = Package(QStringLiteral("checked.zip"));
    g_windowRegistry.Send(slotFlashWizard, WM_FLASH_PACKAGE, 0, reinterpret_cast<qintptr>(&path));
    EXPECT_TRUE(m_view.IsCheckingPackage());
    EXPECT_EQ(Lines().last(), QStringLiteral("正在检查刷机包…"));
    QTest::mouseClick(Control(View::idNext), Qt::LeftButton);
    EXPECT_EQ(m_view.Step(), View::stepChooseRom);
    WaitForCheck();
    EXPECT_EQ(m_view.Step(), View::stepOptions);
}

}  // namespace
