/*
 * Runs the ROM-flashing wizard page through four steps, choose a package, pick options, flash and
 * done, with m_nStep saying which step is current and LayoutStep showing the controls that step
 * needs. A chosen package is checked on m_checkThread, and the result comes back to the page's
 * thread by a queued call; it is kept under a key of path, size and modification time. Flashing is
 * handed to one recovery job, picked from m_path.method. The job reports through app message
 * events that event() turns into status rows, transfer progress and the job's end. Once the job
 * has handed the phone to recovery, m_verdictWaiter waits for the phone to return and ShowVerdict
 * reports the outcome.
 */
#include "pages/brushromview.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <memory>

#include "controls/bitmapresource.h"
#include "controls/bmpprogctrl.h"
#include "controls/hoverbutton.h"
#include "controls/listboxch.h"
#include "controls/previewrect.h"
#include "controls/theme.h"
#include "devicelink/phoneinfo.h"
#include "parsers/edifychecks.h"
#include "platform/appmessage.h"
#include "platform/knownfolders.h"
#include "platform/uilanguage.h"
#include "platform/windowregistry.h"
#include "recovery/romcheck.h"
#include "recovery/script/brushingromthread.h"
#include "recovery/sideload/sideloadjob.h"
#include "recovery/twrp/twrpjob.h"

namespace kf {
namespace {

// Bitmap resource ids. kStepPictures and kStepBarPositions are indexed by the step value, so each
// needs one entry per step, in step order; the last bar position fills the step bar.
constexpr int kBackground = 162;
constexpr int kStepPictures[] = {146, 147, 148, 180};
constexpr int kStepBarPositions[] = {84, 251, 440, CBrushRomView::kBarRange};
constexpr int kFileIcon = 171;
constexpr int kIconHeading = 177;
constexpr int kIconItem = 178;
constexpr int kIconWarning = 179;
// At most this many lines of a verdict are shown after its first line (text.mid(1,
// kMaxVerdictErrors)).
constexpr int kMaxVerdictErrors = 4;
// Recovery takes 5 to 15 minutes for a full ROM; past this something is wrong.
constexpr int kVerdictLimitSeconds = 20 * 60;

// Each control's object name is its numeric id as decimal text, so a control can be found by id.
void Name(QWidget* control, int id) {
    control->setObjectName(QString::number(id));
}

// captionAt places the caption inside the button; at places the button in its parent.
CHoverButton* MakeButton(QWidget* parent, int id, int image, const QString& caption,
                         QPoint captionAt, QPoint at) {
    auto* button = new CHoverButton(parent);
    Name(button, id);
    button->SetImage(image);
    button->SetText(caption);
    button->SetTextPos(captionAt.x(), captionAt.y());
    button->SetTextColor(kCaptionColour);
    button->move(at);
    return button;
}

// Static texts, check boxes and radio buttons sit on the panel colour.
template <typename Control>
Control* OnPanel(Control* control, int id, const QRect& place) {
    // Without autofill the palette's Window colour would not be painted behind the control.
    Name(control, id);
    control->setAutoFillBackground(true);
    QPalette pal = control->palette();
    pal.setColor(QPalette::Window, kPanelColour);
    control->setPalette(pal);
    control->setGeometry(place);
    return control;
}

// The "bitmap" property records which resource is on show; SetStepPicture keeps it in step with
// the pixmap.
QLabel* MakePicture(QWidget* parent, int id, int bitmap, const QRect& place) {
    auto* label = OnPanel(new QLabel(parent), id, place);
    label->setPixmap(LoadBitmapResource(bitmap));
    label->setProperty("bitmap", bitmap);
    return label;
}

// Long texts (adb's and recovery's words) go on as many lines as they need, the icon on the
// first: a line of the list is never wider than the list.
void AddWrapped(CListBoxCH* list, const QString& text, int icon) {
    // Each row takes as many characters as fit and then backs up to a blank if that blank lies
    // past the middle. Example: if 30 of 40 characters fit and the last blank among them is at
    // index 22 (more than 15), the row holds 23 characters and the rest starts at index 23.
    const QFontMetrics metrics(list->font());
    // The usable width never drops below 50 pixels, even when the list is very narrow.
    const int width = std::max(50, list->width() - 30);
    QString rest = text;
    bool first = true;
    while (!rest.isEmpty()) {
        qsizetype fits = rest.size();
        // The loop stops at one character, so every row takes at least one character and the outer
        // loop always ends, even when a single glyph is wider than the list.
        while (fits > 1 && metrics.horizontalAdvance(rest.left(fits)) > width) {
            --fits;
        }
        // Break at a blank when there is one in the second half of the line.
        const qsizetype blank =
            fits < rest.size() ? rest.left(fits).lastIndexOf(QLatin1Char(' ')) : -1;
        if (blank > fits / 2) {
            fits = blank + 1;
        }
        // Only the first row gets the icon; the rows that continue it get an empty pixmap.
        if (first) {
            list->AddItem(rest.left(fits).trimmed(), icon);
        } else {
            list->AddItem(rest.left(fits).trimmed(), QPixmap());
        }
        first = false;
        rest = rest.mid(fits);
    }
}

}  // namespace

// The page registers itself under slotFlashWizard and starts on the package-choice layout.
CBrushRomView::CBrushRomView(QWidget* parent) : CPageView(pageFlash, kBackground, parent) {
    setFont(UiFont(9));
    CreateControls();
    g_windowRegistry.Set(slotFlashWizard, this);
    LayoutStep(stepChooseRom);
}

// The page leaves the registry first and stops any job, then joins the check thread, whose queued
// call captures this page.
CBrushRomView::~CBrushRomView() {
    g_windowRegistry.Clear(slotFlashWizard, this);
    StopJob();
    if (m_checkThread.joinable()) {
        m_checkThread.join();
    }
}

// The verdict waiter is stopped before the job, and the job is waited for, so neither can report
// to a page that is going away.
void CBrushRomView::StopJob() {
    m_verdictWaiter.Stop();
    if (m_pFlashThread) {
        m_pFlashThread->Stop();
        m_pFlashThread->Wait();
    }
}

void CBrushRomView::CreateControls() {
    // Next and Stop share one position. Only one of them shows at a time, so Stop starts hidden.
    m_btnBrowse = MakeButton(this, idBrowse, 164, tr("浏览"), {22, 10}, {696, 246});
    m_btnNext = MakeButton(this, idNext, 140, tr("下一步"), {32, 10}, {834, 470});
    m_btnBack = MakeButton(this, idBack, 140, tr("返回"), {38, 10}, {706, 470});
    m_btnRoot = MakeButton(this, idRoot, 140, tr("一键Root"), {20, 10}, {188, 470});
    m_btnStop = MakeButton(this, idStop, 140, tr("停止"), {38, 10}, {834, 470});
    m_btnStop->hide();
    connect(m_btnStop, &QAbstractButton::clicked, this, &CBrushRomView::OnStop);
    connect(m_btnRoot, &QAbstractButton::clicked, this, &CBrushRomView::OnRoot);
    connect(m_btnNext, &QAbstractButton::clicked, this, &CBrushRomView::OnNext);
    connect(m_btnBack, &QAbstractButton::clicked, this, &CBrushRomView::OnBack);
    connect(m_btnBrowse, &QAbstractButton::clicked, this, &CBrushRomView::OnBrowse);

    m_stcStepPicture = MakePicture(this, idStepPicture, kStepPictures[0], QRect(188, 80, 645, 41));

    m_progStep = new CBmpProgCtrl(this);
    Name(m_progStep, idStepBar);
    // The step bar runs from 0 to kBarRange; LayoutStep sets its position from kStepBarPositions.
    m_progStep->SetBitmaps(153, 150, 151, 152);
    m_progStep->SetRange(0, kBarRange);
    m_progStep->SetStep(1);
    m_progStep->setGeometry(188, 121, 644, 7);

    // The transfer bar is hidden until the flashing step, which gives it its geometry.
    m_progTransfer = new CBmpProgCtrl(this);
    Name(m_progTransfer, idTransferBar);
    m_progTransfer->SetBitmaps(157, 155, 154, 156);
    m_progTransfer->SetRange(0, kBarRange);
    m_progTransfer->SetStep(1);
    m_progTransfer->hide();

    // This label's real place is set when the flashing step is laid out.
    m_stcFlashing =
        OnPanel(new QLabel(tr("正在刷机："), this), idFlashingLabel, QRect(0, 0, 100, 25));
    m_stcFlashing->hide();
    m_stcFigures = OnPanel(new QLabel(this), idTransferFigures, QRect(300, 160, 532, 20));
    m_stcFigures->hide();
    // The label's box reaches 5 pixels into the bar's; the bar is drawn on top.
    m_progTransfer->raise();

    m_fileBox = new CPreviewRect(this);
    Name(m_fileBox, idFileBox);
    m_fileBox->setGeometry(372, 246, 315, 42);
    m_fileBox->LoadPicture(161);
    m_fileBox->SetCaption(tr("点击浏览按钮，选择想要刷入的ROM的文件"));
    m_fileBox->SetCaptionPos(13, 10);

    // Backup starts checked. ShowPath unchecks it when the path is sideload.
    m_chkBackup = OnPanel(new QCheckBox(tr("系统备份"), this), idBackup, QRect(200, 230, 80, 20));
    m_chkBackup->setChecked(true);
    m_stcBackupHint = OnPanel(new QLabel(tr("（刷机之前，建议先备份整个手机系统）"), this),
                              idBackupHint, QRect(270, 230, 300, 20));
    // The two radio buttons share a parent, so Qt makes them exclusive: a new system with a wipe,
    // or an update without one.
    m_radFlashNew =
        OnPanel(new QRadioButton(tr("刷入新的系统"), this), idFlashNew, QRect(200, 280, 100, 20));
    m_radFlashNew->setChecked(true);
    m_stcFlashNewHint =
        OnPanel(new QLabel(tr("（清空数据）"), this), idFlashNewHint, QRect(295, 280, 300, 20));
    m_radFlashUpdate = OnPanel(new QRadioButton(tr("刷入系统升级包/RADIO"), this), idFlashUpdate,
                               QRect(200, 300, 150, 20));
    m_stcFlashUpdateHint = OnPanel(new QLabel(tr("（不清空数据）"), this), idFlashUpdateHint,
                                   QRect(350, 300, 300, 20));

    m_stcFileIcon = MakePicture(this, idFileIcon, kFileIcon, QRect(316, 246, 43, 42));

    // The recovery path line is shown only in the options step, together with the other option
    // controls.
    m_stcPath = OnPanel(new QLabel(this), idPathLine, QRect(200, 200, 600, 20));
    m_stcPath->hide();

    m_lstMessages = new CListBoxCH(this);
    Name(m_lstMessages, idMessages);
    m_lstMessages->SetBackColor(kPanelColour);

    // Tab reaches every control in the order they are read; hidden ones are skipped.
    QWidget* previous = nullptr;
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_btnBrowse, m_chkBackup, m_radFlashNew, m_radFlashUpdate,
                                         m_btnRoot, m_btnBack, m_btnNext, m_btnStop}) {
        // A strong focus policy lets Tab reach each button; keyPressEvent relies on focusWidget()
        // to decide what Enter presses.
        w->setFocusPolicy(Qt::StrongFocus);
        if (previous) {
            setTabOrder(previous, w);
        }
        previous = w;
    }
}

// Only Return and Enter are handled here. A focused button is clicked only when it is visible and
// enabled; otherwise Next is clicked if it is showing, and the key is consumed either way.
void CBrushRomView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter presses the focused button, else the default one ("下一步", or "停止").
        auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
        if (focused && focused->isVisible() && focused->isEnabled()) {
            focused->click();
        } else if (m_btnNext->isVisible()) {
            m_btnNext->click();
        }
        e->accept();
        return;
    }
    CPageView::keyPressEvent(e);
}

// The pixmap and the "bitmap" property change together.
void CBrushRomView::SetStepPicture(int step) {
    m_stcStepPicture->setPixmap(LoadBitmapResource(kStepPictures[step]));
    m_stcStepPicture->setProperty("bitmap", kStepPictures[step]);
}

// Resetting the list clears every earlier message before the two fixed warnings go in.
void CBrushRomView::FillWarnings() {
    m_lstMessages->ResetItems();
    m_lstMessages->AddItem(tr("警告文字："), kIconWarning);
    m_lstMessages->AddItem(tr("1.刷机前请确保手机有30%以上的电量，并打开手机上的USB调试模式"),
                           kIconItem);
    m_lstMessages->AddItem(
        tr("2.刷入新系统后，原先的联系人、短信和已安装软件会被清空，请先备份好个人资料"),
        kIconItem);
}

void CBrushRomView::ShowPath() {
    // With no phone attached, a default PhoneInfo stands for "no phone" when the path is chosen.
    const PhoneInfo now = m_pPhone ? m_pPhone->Snapshot() : PhoneInfo();
    m_path = ChooseRecoveryPath(now.shape, MethodRequest::Auto, RecoveryTask::Flash,
                                EvidenceOfRecord(now));
    m_stcPath->setText(m_path.Text(UiSpeaksChinese()));
    // The stock recovery takes the package as it is: nothing to back up first, nothing to wipe.
    const bool sideload = m_path.ok && m_path.method == RecoveryMethod::Sideload;
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_chkBackup, m_radFlashNew, m_radFlashUpdate}) {
        // The options are enabled only when a path exists and it is not sideload.
        w->setEnabled(m_path.ok && !sideload);
    }
    // The check states are forced here because StartFlash reads isChecked() without looking at
    // isEnabled(). With sideload the job therefore gets no backup and no wipe.
    if (sideload) {
        m_chkBackup->setChecked(false);
        m_radFlashUpdate->setChecked(true);
        m_stcBackupHint->setText(tr("（ADB sideload 不能备份：需要 TWRP）"));
        m_stcFlashNewHint->setText(tr("（ADB sideload 不能清空数据）"));
    } else {
        m_stcBackupHint->setText(tr("（刷机之前，建议先备份整个手机系统）"));
        m_stcFlashNewHint->setText(tr("（清空数据）"));
    }
    // When no path could be found, the reason goes into the message list as a warning.
    if (!m_path.ok) {
        Say(m_path.Text(UiSpeaksChinese()));
    }
}

void CBrushRomView::LayoutStep(int step) {
    const std::initializer_list<QWidget*> options = {
        m_chkBackup,      m_stcBackupHint,      m_radFlashNew, m_stcFlashNewHint,
        m_radFlashUpdate, m_stcFlashUpdateHint, m_stcPath};
    // The picture and the step bar position are set for every step; the switch then decides what
    // else shows.
    SetStepPicture(step);
    m_progStep->SetPos(kStepBarPositions[step]);
    switch (step) {
        case stepChooseRom:
            m_btnBrowse->show();
            m_fileBox->show();
            m_stcFileIcon->show();
            for (QWidget* w : options) {
                w->hide();
            }
            m_btnRoot->hide();
            m_btnStop->hide();
            m_stcFigures->hide();
            m_stcFlashing->hide();
            m_progTransfer->hide();
            // The message list changes place and size from one step to the next.
            m_lstMessages->setGeometry(188, 340, 500, 100);
            FillWarnings();
            break;
        case stepOptions:
            m_stcStepPicture->show();
            m_progStep->show();
            m_btnBrowse->hide();
            m_fileBox->hide();
            m_stcFileIcon->hide();
            for (QWidget* w : options) {
                w->show();
            }
            m_btnRoot->show();
            m_btnNext->show();
            m_btnBack->show();
            m_btnStop->hide();
            m_stcFigures->hide();
            m_stcFlashing->hide();
            m_progTransfer->hide();
            m_lstMessages->ResetItems();
            // ShowPath runs after the reset, so a path failure is the only message in the list.
            ShowPath();
            // After a failed run, the user is told that Next starts the flash again.
            if (m_bLastFailed) {
                Say(tr("上一次刷机没有成功：请确认选项，再按“下一步”重新开始"));
            }
            break;
        case stepFlashing:
            m_fileBox->hide();
            for (QWidget* w : options) {
                w->hide();
            }
            m_btnRoot->hide();
            m_btnNext->hide();
            m_btnBack->hide();
            // A copy can be stopped; the job then takes back what it had sent.
            m_btnStop->show();
            // The figures are cleared so that speed text from an earlier run does not show.
            m_stcFigures->clear();
            m_stcFigures->show();
            m_stcFlashing->setGeometry(188, 160, 100, 25);
            m_stcFlashing->show();
            m_progTransfer->setGeometry(188, 180, 644, 15);
            m_progTransfer->SetPos(0);
            m_progTransfer->show();
            m_lstMessages->setGeometry(188, 220, 500, 300);
            m_lstMessages->ResetItems();
            // Three fixed rows come first. StartFlash then adds a check row, which the Copying or
            // Rebooting status rewrites as the last row.
            m_lstMessages->AddItem(tr("刷机准备"), kIconHeading);
            m_lstMessages->AddItem(tr("检测设备完成"), kIconItem);
            m_lstMessages->AddItem(tr("云端方案检测完成"), kIconItem);
            break;
        case stepDone: {
            // "Done" and its picture wait for recovery's verdict: a job handed over may still
            // fail.
            SetStepPicture(stepFlashing);
            m_btnStop->hide();
            m_stcFigures->hide();
            m_btnNext->show();
            m_btnNext->SetText(tr("完 成"));
            m_progTransfer->SetPos(kBarRange);
            m_lstMessages->setGeometry(166, 220, 500, 300);
            m_lstMessages->ResetItems();
            QStringList words;
            // A live verdict means the job itself watched TWRP finish; the other two texts
            // describe a recovery that is still working.
            const bool live = m_pFlashThread && m_pFlashThread->LiveVerdict();
            if (live) {
                words << tr("TWRP已执行完毕，手机正在重启回到Android系统。");
            } else if (m_path.method == RecoveryMethod::Sideload) {
                words << tr("刷机包已发送，恢复模式正在安装，这个过程需要几分钟，")
                      << tr("完成后手机会自动重启。");
            } else {
                words << tr("手机已重启到恢复模式，正在自动刷机，这个过程需要5-15分钟，")
                      << tr("完成后设备会自动回到Android系统。") << QString() << QString()
                      << tr("如果设备长时间停留在刷机画面并未开始刷机，")
                      << tr("可以尝试按下电源键，或者拨插电池回到原来的系统");
            }
            for (const QString& line : words) {
                // A blank row carries no tick.
                if (line.isEmpty()) {
                    m_lstMessages->AddItem(QStringLiteral(" "), QPixmap());
                } else {
                    m_lstMessages->AddItem(line, kIconItem);
                }
            }
            break;
        }
        default:
            break;
    }
}

void CBrushRomView::OnNext() {
    // From the done step, Next resets the wizard to its first step and goes to the market page.
    if (m_nStep == stepDone) {
        m_btnNext->SetText(tr("下一步"));
        m_nStep = stepChooseRom;
        m_bLastFailed = false;
        // A verdict that arrives later has no page to go to.
        m_verdictWaiter.Stop();
        LayoutStep(m_nStep);
        emit showPage(pageMarket);
        return;
    }
    SharedPhoneInfo* phone = Phone();
    // Every other step needs a connected phone before anything moves.
    if (!phone || phone->Snapshot().nState != phoneConnected) {
        Say(tr("没有可用的手机：请连接一部手机并打开USB调试"));
        return;
    }
    switch (m_nStep) {
        case stepChooseRom:
            if (m_strRomPath.isEmpty()) {
                Say(tr("请先点击浏览按钮，选择要刷入的刷机包"));
                return;
            }
            // A package recovery would refuse keeps the user here, told why; a check still
            // running moves on by itself when it passes.
            if (!ShowPackageCheck()) {
                // The page advances later only if a check is still running. A check that has
                // finished with a problem leaves m_bCheckingPackage false, so nothing advances by
                // itself.
                m_bAdvanceWhenChecked = m_bCheckingPackage;
                return;
            }
            m_nStep = stepOptions;
            LayoutStep(m_nStep);
            break;
        case stepOptions:
            // m_bJobRunning is cleared only by WM_JOB_ENDED, so a job that has failed but not
            // ended still blocks a new start.
            if (m_bJobRunning) {
                Say(tr("上一次刷机还在结束，请稍候再试"));
                return;
            }
            if (!m_path.ok) {
                Say(m_path.Text(UiSpeaksChinese()));
                return;
            }
            ConfirmThenStart();
            break;
        default:
            break;
    }
}

void CBrushRomView::ConfirmThenStart() {
    // Wipe and backup count only while their controls are enabled; sideload disables them.
    const bool wipe = m_radFlashNew->isEnabled() && m_radFlashNew->isChecked();
    const bool backup = m_chkBackup->isEnabled() && m_chkBackup->isChecked();
    // With no wipe and no earlier failure, flashing starts without a question.
    if (!wipe && !m_bLastFailed) {
        BeginFlash();
        return;
    }
    QStringList text;
    if (m_bLastFailed) {
        text << tr("上一次刷机没有成功。确定要再次刷入“%1”吗？")
                    .arg(QFileInfo(m_strRomPath).fileName());
    }
    if (wipe) {
        text << tr(
            "“刷入新的系统”会清空手机上的联系人、短信、已安装的软件和设置（SD卡上的文件保留）。");
        text << (backup ? tr("刷机前会先备份整个手机系统。")
                        : tr("没有选择系统备份：清空的资料将无法找回。"));
        // Checks the program cannot judge run in recovery only after the wipe.
        const auto anyAnswer = [](const QString&) { return std::optional<QString>(QString()); };
        for (const EdifyCheck& check : ParseEdifyChecks(ReadUpdaterScript(m_strRomPath))) {
            if (EvaluateEdifyCheck(check, anyAnswer) == CheckOutcome::Unknown) {
                text << tr(
                    "这个刷机包有本程序无法预先判断的检查，它们要到清空数据之后才会在恢复模式中运行"
                    "；"
                    "建议先备份。");
                break;
            }
        }
    }
    // The box is window-modal, deletes itself on close and is opened without blocking. Cancel is
    // both the default and the escape button, so Enter alone never starts a wipe.
    auto* box = new QMessageBox(QMessageBox::Warning, tr("确认刷机"), text.join(u'\n'),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("confirmJob"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* start =
        box->addButton(wipe ? tr("清空并刷机") : tr("再次刷机"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(tr("取消"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The step and job state are checked again because they can change while the box is open, for
    // example when WM_FLASH_PACKAGE sends the page back to the first step.
    connect(box, &QMessageBox::finished, this, [this, box, start] {
        if (box->clickedButton() == start && m_nStep == stepOptions && !m_bJobRunning) {
            BeginFlash();
        }
    });
    box->open();
}

void CBrushRomView::BeginFlash() {
    // The layout comes first so the rows StartFlash adds follow the prepared ones.
    m_nStep = stepFlashing;
    LayoutStep(m_nStep);
    StartFlash();
}

void CBrushRomView::OnStop() {
    // This only asks the job to stop; the page is not laid out again here.
    if (m_pFlashThread) {
        m_pFlashThread->Stop();
        Say(tr("正在停止，并取回已发送到手机的文件…"));
    }
}

void CBrushRomView::OnRoot() {
    // Not blocking: the job's messages and the device search go on while it shows.
    auto* box = new QMessageBox(QMessageBox::Information, tr("一键Root"),
                                tr("本程序不能Root手机。\n通常的做法是：在手机的自定义恢复模式（如T"
                                   "WRP）中刷入一个Root刷机包。"
                                   "请先了解这样做对保修和系统更新的影响。"),
                                QMessageBox::Ok, this);
    // The box deletes itself when closed and does not block the event loop.
    box->setObjectName(QStringLiteral("rootInfo"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void CBrushRomView::OnBack() {
    switch (m_nStep) {
        // Back from flashing goes to the options step.
        case stepFlashing:
            m_nStep = stepOptions;
            LayoutStep(m_nStep);
            break;
        case stepOptions:
            m_nStep = stepChooseRom;
            LayoutStep(m_nStep);
            // Going back to the first step shows the package check's result again after LayoutStep
            // has refilled the warnings.
            ShowPackageCheck();
            break;
        case stepChooseRom:
            emit showPage(pageMarket);
            break;
        default:
            break;
    }
}

void CBrushRomView::OnBrowse() {
    // Only one file dialog is open at a time; pressing Browse again raises the one already open.
    if (m_pFileDialog) {
        m_pFileDialog->raise();
        return;
    }
    // The dialog is window-modal but does not block the event loop: the job's messages and
    // the device search keep arriving while it is open.
    auto* dialog = new QFileDialog(window());
    m_pFileDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(RomDownloadFolder());
    dialog->setNameFilters({tr("Android Rom 刷机包 (*.zip)"), tr("所有文件 (*)")});
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        // A file picked after the page has left the first step is ignored.
        if (path.isEmpty() || m_nStep != stepChooseRom) {
            return;
        }
        ChooseRom(path);
        ShowPackageCheck();
    });
    dialog->open();
}

void CBrushRomView::ChooseRom(const QString& path) {
    // A package chosen anew is the user's new choice.
    m_bLastFailed = false;
    m_fileBox->SetCaption(path);
    m_fileBox->update();
    m_strRomPath = path;
    if (SharedPhoneInfo* phone = Phone()) {
        phone->SetRomPath(path);
    }
    QFile file(path);
    // The size is what OnJobProgress divides by.
    if (file.open(QIODevice::ReadOnly)) {
        m_nRomSize = quint64(file.size());
        file.close();
    }
}

// Example key: "C:/rom.zip|161000000|<ms>". A new size or modification time makes a new key, so a
// rewritten file is checked again.
QString CBrushRomView::PackageKey() const {
    const QFileInfo info(m_strRomPath);
    return QStringLiteral("%1|%2|%3")
        .arg(m_strRomPath)
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

bool CBrushRomView::ShowPackageCheck() {
    // Outside the first step there is nothing to gate, so this returns true.
    if (m_nStep != stepChooseRom) {
        return true;
    }
    // Each call refills the warnings and then adds the check's state for the current file.
    FillWarnings();
    if (m_strRomPath.isEmpty()) {
        return false;
    }
    // Reading every header of a large package is file work: it runs on a worker, and the
    // result is kept for the file as it is (path, size, time).
    const QString key = PackageKey();
    // With no result for this exact file yet, a check starts and the answer is "not yet".
    if (key != m_checkedKey) {
        StartPackageCheck(key);
        m_lstMessages->AddItem(tr("正在检查刷机包…"), kIconItem);
        return false;
    }
    // True only when the cached result for this file has no problem.
    if (m_checkedProblem == RomPackageProblem::None) {
        return true;
    }
    m_lstMessages->AddItem(
        tr("不能刷入：%1").arg(RomPackageProblemText(m_checkedProblem, UiSpeaksChinese())),
        kIconWarning);
    return false;
}

void CBrushRomView::StartPackageCheck(const QString& key) {
    // Only one check runs at a time. A request for a different file sets m_bCheckAgain, and
    // OnPackageChecked picks that file up.
    if (m_bCheckingPackage) {
        // The answer for an older file is dropped and this one follows.
        m_bCheckAgain = m_bCheckAgain || key != m_checkingKey;
        return;
    }
    m_checkingKey = key;
    // A finished thread is joined before reuse, because assigning to a joinable std::thread calls
    // std::terminate.
    if (m_checkThread.joinable()) {
        m_checkThread.join();
    }
    m_bCheckingPackage = true;
    // The thread gets copies of the path and key, since m_strRomPath can change while it runs.
    const QString path = m_strRomPath;
    m_checkThread = std::thread([this, path, key] {
        const RomPackageProblem problem = CheckRomPackage(path);
        // The destructor joins this thread first, so the page is still here.
        QMetaObject::invokeMethod(
            this, [this, key, problem] { OnPackageChecked(key, problem); }, Qt::QueuedConnection);
    });
}

// This runs on the page's thread. The result is stored under the key that was checked even when it
// is stale; comparing keys keeps it from being used for another file.
void CBrushRomView::OnPackageChecked(const QString& key, RomPackageProblem problem) {
    if (m_checkThread.joinable()) {
        m_checkThread.join();
    }
    m_bCheckingPackage = false;
    m_checkedKey = key;
    m_checkedProblem = problem;
    // In this branch m_bAdvanceWhenChecked is not cleared, so a wish to advance carries over to
    // the follow-up check.
    if (m_bCheckAgain || key != PackageKey()) {
        // Another file (or the same one changed) is waiting: its own check decides.
        m_bCheckAgain = false;
        if (m_nStep == stepChooseRom) {
            ShowPackageCheck();
        }
        return;
    }
    const bool advance = m_bAdvanceWhenChecked;
    m_bAdvanceWhenChecked = false;
    if (m_nStep != stepChooseRom) {
        return;
    }
    // The page advances only if the current file passes; OnNext then runs its own checks again.
    if (ShowPackageCheck() && advance) {
        OnNext();
    }
}

void CBrushRomView::Say(const QString& text) {
    // Warnings are wrapped, with the warning icon on the first row.
    AddWrapped(m_lstMessages, text, kIconWarning);
}

void CBrushRomView::StartFlash() {
    // isChecked() is read directly; ShowPath has already forced these states for sideload.
    const bool backupFirst = m_chkBackup->isChecked();
    const bool wipe = m_radFlashNew->isChecked();
    SharedPhoneInfo* phone = Phone();
    if (!phone) {
        return;
    }
    // The phone's ROM path is filled from the page when it is empty. With no path on either side,
    // the wizard goes back to the first step.
    if (phone->Snapshot().strRomPath.isEmpty()) {
        if (m_strRomPath.isEmpty()) {
            m_nStep = stepChooseRom;
            LayoutStep(m_nStep);
            return;
        }
        phone->SetRomPath(m_strRomPath);
    }
    const PhoneInfo now = phone->Snapshot();
    CRecoveryJob* job = nullptr;
    // One job type per recovery method; Script and Twrp take backup and wipe options, Sideload
    // takes none.
    switch (m_path.method) {
        case RecoveryMethod::Script: {
            auto* script = new CBrushingRomThread;
            script->SetOptions(backupFirst, wipe);
            job = script;
            break;
        }
        case RecoveryMethod::Twrp: {
            auto* twrp = new CTwrpJob(RecoveryTask::Flash);
            twrp->SetShape(now.shape);
            twrp->SetScriptFile(m_path.twrpScriptFile);
            twrp->SetOptions(backupFirst, wipe);
            job = twrp;
            break;
        }
        case RecoveryMethod::Sideload: {
            auto* sideload = new CSideloadJob;
            sideload->SetShape(now.shape);
            job = sideload;
            break;
        }
    }
    job->SetNotifyWindow(this);
    job->SetPhoneInfo(now);
    // The job deletes itself; the page holds only a pointer, which WM_JOB_ENDED clears.
    job->SetAutoDelete(true);
    QString error;
    QString chineseError;
    // The error is shown in the UI's language. Back is shown again because the flashing layout hid
    // it.
    if (!job->Start(&error, &chineseError)) {
        if (UiSpeaksChinese()) {
            error = chineseError;
        }
        // Another job holds the phone: nothing was sent; the user can go back and retry.
        delete job;
        m_btnBack->show();
        Say(error);
        return;
    }
    // The failure flag is cleared only once a job has really started.
    m_pFlashThread = job;
    m_bJobRunning = true;
    m_bLastFailed = false;
    m_lstMessages->AddItem(tr("正在检查手机和刷机包"), kIconItem);
}

void CBrushRomView::OnJobStatus(JobStatus status) {
    switch (status) {
        // After hand-over the page waits up to kVerdictLimitSeconds for recovery's verdict;
        // ShowVerdict receives it.
        case JobStatus::HandedOver:
            m_nStep = stepDone;
            LayoutStep(m_nStep);
            if (m_pFlashThread) {
                m_lstMessages->AddItem(QStringLiteral(" "), QPixmap());
                m_lstMessages->AddItem(tr("等待手机回来，以确认刷机结果"), kIconItem);
                m_verdictWaiter.Start(VerdictRequestOf(*m_pFlashThread), kVerdictLimitSeconds,
                                      [this](const RecoveryVerdict& v) { ShowVerdict(v); });
            }
            break;
        case JobStatus::Failed: {
            // The failure is remembered so that the options step warns and asks for confirmation
            // next time.
            m_bLastFailed = true;
            m_btnBack->show();
            m_btnStop->hide();
            m_progTransfer->SetPos(0);
            // A refusal means the job's checks failed before any file was sent, and the last row
            // says so.
            const bool refused = m_pFlashThread && !m_pFlashThread->Refusal().Ok();
            const int last = m_lstMessages->count() - 1;
            if (last >= 0) {
                m_lstMessages->SetItemText(
                    last, refused ? tr("检查未通过，没有传输任何文件") : tr("传输失败"));
            }
            const QString reason =
                m_pFlashThread ? m_pFlashThread->FailureReason(UiSpeaksChinese()) : QString();
            if (!reason.isEmpty()) {
                Say(reason);
            }
            break;
        }
        case JobStatus::Copying:
            // The clock starts when copying starts; OnJobProgress divides by its elapsed time for
            // speed.
            m_copyClock.start();
            if (m_path.method == RecoveryMethod::Sideload) {
                // The check and the reboot into sideload came first.
                m_lstMessages->AddItem(tr("正在通过 ADB sideload 发送刷机包"), kIconItem);
                break;
            }
            // For the other methods the "checking" row is rewritten as passed here.
            m_lstMessages->SetItemText(m_lstMessages->count() - 1, tr("手机和刷机包检查通过"));
            m_lstMessages->AddItem(QStringLiteral(" "), QPixmap());
            m_lstMessages->AddItem(tr("发送ROM"), kIconHeading);
            break;
        case JobStatus::Copied:
            m_lstMessages->AddItem(tr("已成功传输ROM到您的手机"), kIconItem);
            break;
        case JobStatus::Rebooting:
            // Sideload reboots before it sends, so the rows that mark the check as passed and
            // start the send heading are written here, and Copying only adds the sending row.
            if (m_path.method == RecoveryMethod::Sideload) {
                m_lstMessages->SetItemText(m_lstMessages->count() - 1, tr("手机和刷机包检查通过"));
                m_lstMessages->AddItem(QStringLiteral(" "), QPixmap());
                m_lstMessages->AddItem(tr("发送ROM"), kIconHeading);
                m_lstMessages->AddItem(tr("正在重启手机到 sideload 模式"), kIconItem);
                break;
            }
            m_lstMessages->AddItem(QStringLiteral(" "), QPixmap());
            m_lstMessages->AddItem(tr("开始刷机"), kIconHeading);
            m_lstMessages->AddItem(tr("正在为刷机做最后的准备"), kIconItem);
            break;
        case JobStatus::ChooseApplyFromAdb:
            // Here the user has to choose the ADB option on the phone before sending can begin.
            m_lstMessages->AddItem(tr("手机已进入恢复模式，请在手机上操作："), kIconHeading);
            m_lstMessages->AddItem(tr("1.用音量键选中“Apply update from ADB”"), kIconItem);
            m_lstMessages->AddItem(tr("2.按电源键确认"), kIconItem);
            m_lstMessages->AddItem(tr("3.手机等待刷机包时，本程序会自动开始发送"), kIconItem);
            break;
    }
}

void CBrushRomView::OnJobProgress(qint64 bytesOnPhone) {
    // Progress is ignored outside the flashing step and when the size is unknown, which also
    // avoids dividing by zero.
    if (m_nStep != stepFlashing || m_nRomSize == 0) {
        return;
    }
    // 64-bit: 161,000,000 bytes x 644 does not fit 32 bits. Out-of-range positions stay out
    // of range, and the bar ignores them.
    const qint64 position = qint64(std::clamp<qint64>(bytesOnPhone, -1, qint64(m_nRomSize) * 2) *
                                   kBarRange / qint64(m_nRomSize));
    m_progTransfer->SetPos(int(position));
    // Example: 50 MB on the phone after 10,000 ms gives 5.0 MB/s; with a 150 MB package,
    // (150−50)/5 rounds to 20 seconds left.
    if (bytesOnPhone > 0 && m_copyClock.isValid() && m_copyClock.elapsed() > 0) {
        const double mb = double(bytesOnPhone) / 1048576.0;
        const double total = double(m_nRomSize) / 1048576.0;
        const double speed = mb * 1000.0 / double(m_copyClock.elapsed());
        const qint64 left = speed > 0 ? qint64((total - mb) / speed + 0.5) : 0;
        m_stcFigures->setText(tr("%1 / %2 MB，%3 MB/s，剩余约 %4 秒")
                                  .arg(mb, 0, 'f', 1)
                                  .arg(total, 0, 'f', 1)
                                  .arg(speed, 0, 'f', 1)
                                  .arg(std::max<qint64>(0, left)));
    }
}

void CBrushRomView::ShowVerdict(const RecoveryVerdict& verdict) {
    // A verdict that arrives after the user has left the done step is dropped.
    if (m_nStep != stepDone) {
        return;
    }
    const QStringList text = RecoveryVerdictText(RecoveryTask::Flash, verdict, UiSpeaksChinese());
    const bool success = verdict.outcome == RecoveryVerdict::Succeeded;
    if (success) {
        SetStepPicture(stepDone);
    }
    // A failed verdict makes the next start ask for confirmation.
    m_bLastFailed = !success;
    // The first line is the summary; up to kMaxVerdictErrors further lines follow, ticked on
    // success and shown as warnings on failure.
    m_lstMessages->AddItem(AsSentence(text.value(0)), success ? kIconItem : kIconWarning);
    for (const QString& line : text.mid(1, kMaxVerdictErrors)) {
        if (success) {
            AddWrapped(m_lstMessages, line, kIconItem);
        } else {
            Say(line);
        }
    }
}

bool CBrushRomView::event(QEvent* e) {
    // Only app message events are handled here; every other event goes to CPageView.
    if (!AppMessageEvent::Is(e)) {
        return CPageView::event(e);
    }
    auto* message = static_cast<AppMessageEvent*>(e);
    switch (message->message) {
        case WM_JOB_ENDED:
            // After the job ends its pointer is gone, so later failure details cannot be read from
            // it.
            m_bJobRunning = false;
            m_pFlashThread = nullptr;
            m_btnStop->hide();
            break;
        case WM_JOB_PROGRESS:
            OnJobProgress(message->lParam);
            break;
        case WM_FLASH_STATUS:
            OnJobStatus(JobStatusOf(message->wParam));
            break;
        case WM_FLASH_PACKAGE: {
            // A package path sent from elsewhere is accepted only in the first two steps.
            const QString* path = Payload<QString>(*message);
            if (!path || (m_nStep != stepChooseRom && m_nStep != stepOptions)) {
                break;
            }
            ChooseRom(*path);
            // From the options step the page goes back to the first step, so the new package has
            // to pass its check again.
            if (m_nStep == stepOptions) {
                m_nStep = stepChooseRom;
                LayoutStep(m_nStep);
            }
            ShowPackageCheck();
            break;
        }
        default:
            break;
    }
    // Every app message, including unknown ones, is marked handled with a result of 0.
    message->result = 0;
    return true;
}

}  // namespace kf
