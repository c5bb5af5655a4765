/*
 * Builds the phone details page: a screenshot preview with copy, save and enlarge buttons, a panel
 * of phone facts, and two storage bars. Each control gets its id as its object name and is later
 * found by that name, so RefreshInfo fills labels and bars by id from a snapshot of the phone
 * record. App messages drive the page: connect and absent refresh everything, and a new screenshot
 * refreshes the preview and the large view. Showing and hiding this page and the large view
 * decide, through LiveScreenShown, what the capture thread is told about whether the live screen
 * is seen.
 */
#include "pages/mymobileinfodlg.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeView>
#include <algorithm>

#include "capture/bitmapfile.h"
#include "capture/screencapturethread.h"
#include "controls/bitmapresource.h"
#include "controls/bmpprogctrl.h"
#include "controls/hoverbutton.h"
#include "controls/previewrect.h"
#include "controls/theme.h"
#include "devicelink/util.h"
#include "mainwindow/mainfrm.h"
#include "pages/largescreenview.h"
#include "pages/staticlabel.h"
#include "platform/appmessage.h"
#include "platform/windowregistry.h"

namespace kf {

namespace {

const QColor kRowBrush{225, 236, 247};
const QColor kCaptionBrush{213, 229, 244};

// The probe keeps the phone's line ends; they have no place in a label.
QString WithoutLineEnd(const QString& text) {
    // Trims any number of trailing CR and LF characters, and only those: "abc\r\n" becomes "abc",
    // while leading and inner ones stay.
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char('\r') || text[end - 1] == QLatin1Char('\n'))) {
        --end;
    }
    return text.left(end);
}

// One line of the information panel: its label id, a format whose %1 takes the value, the
// PhoneInfo member read through a pointer-to-member, and the label's place.
struct Row {
    int id;
    const char* format;  // translated in the page's context
    QString PhoneInfo::*field;
    QRect place;
};

// Both the constructor and RefreshInfo walk this table, so a new row needs only an entry here and
// its id.
const Row kRows[] = {
    {CMyMobileInfoDlg::idModel,
     QT_TRANSLATE_NOOP("kf::CMyMobileInfoDlg", "设备型号：       %1"),
     &PhoneInfo::strModel,
     {276, 105, 410, 16}},
    {CMyMobileInfoDlg::idMaker,
     QT_TRANSLATE_NOOP("kf::CMyMobileInfoDlg", "厂商：             %1"),
     &PhoneInfo::strManufacturer,
     {276, 130, 410, 18}},
    {CMyMobileInfoDlg::idCarrier,
     QT_TRANSLATE_NOOP("kf::CMyMobileInfoDlg", "销往地：          %1"),
     &PhoneInfo::strCarrier,
     {276, 155, 410, 18}},
    {CMyMobileInfoDlg::idBootloader,
     QT_TRANSLATE_NOOP("kf::CMyMobileInfoDlg", "Bootloader：   %1"),
     &PhoneInfo::strBootloader,
     {276, 180, 410, 18}},
    {CMyMobileInfoDlg::idBaseband,
     QT_TRANSLATE_NOOP("kf::CMyMobileInfoDlg", "Radio版本：     %1"),
     &PhoneInfo::strBaseband,
     {276, 205, 410, 18}},
    {CMyMobileInfoDlg::idAndroid,
     QT_TRANSLATE_NOOP("kf::CMyMobileInfoDlg", "Android版本：  %1"),
     &PhoneInfo::strAndroidVersion,
     {276, 230, 410, 18}},
    {CMyMobileInfoDlg::idBuild,
     QT_TRANSLATE_NOOP("kf::CMyMobileInfoDlg", "内部版本：        %1"),
     &PhoneInfo::strBuildDescription,
     {276, 255, 430, 18}},
    {CMyMobileInfoDlg::idKernel,
     QT_TRANSLATE_NOOP("kf::CMyMobileInfoDlg", "内核版本：        %1"),
     &PhoneInfo::strKernelVersion,
     {276, 280, 430, 18}},
    {CMyMobileInfoDlg::idRooted,
     QT_TRANSLATE_NOOP("kf::CMyMobileInfoDlg", "是否Root：        %1"),
     &PhoneInfo::strRooted,
     {276, 305, 410, 18}},
};

// The data and card bars differ only in id and top. Both run from 0 to kBarRange, which
// ShowStorage scales its positions to.
CBmpProgCtrl* CreateStorageBar(QWidget* parent, int id, int top) {
    auto* bar = new CBmpProgCtrl(parent);
    bar->setObjectName(QString::number(id));
    bar->SetBitmaps(158, 155, 154, 156);
    bar->SetRange(0, CMyMobileInfoDlg::kBarRange);
    bar->SetStep(1);
    bar->setGeometry(356, top, 273, 17);
    return bar;
}

}  // namespace

CMyMobileInfoDlg::CMyMobileInfoDlg(QWidget* parent)
    : QWidget(parent),
      m_pPreview(new CPreviewRect(this)),
      m_pDataBar(CreateStorageBar(this, idDataBar, 367)),
      m_pSdcardBar(CreateStorageBar(this, idSdcardBar, 417)) {
    setGeometry(2, 52, kWidth, kHeight);
    setFont(UiFont(9));
    // The destructor clears this slot with this same pointer.
    g_windowRegistry.Set(slotPhoneDetails, this);

    QLabel* title = CreateStatic(this, idTitle, QRect(264, 15, 410, 40), kPanelColour);
    title->setFont(UiFont(20));
    QLabel* caption =
        CreateStatic(this, idInfoCaption, QRect(276, 65, 410, 18), kCaptionBrush, tr("设备信息"));
    caption->setFont(UiFont(11));
    // Row labels start empty; RefreshInfo, at the end of the constructor, gives them their text.
    for (const Row& row : kRows) {
        CreateStatic(this, row.id, row.place, kRowBrush);
    }
    CreateStatic(this, idPhoneCaption, QRect(276, 367, 60, 18), kPanelColour, tr("手机："));
    CreateStatic(this, idDataText, QRect(356, 391, 323, 17), kPanelColour);
    CreateStatic(this, idSdcardCaption, QRect(276, 417, 60, 17), kPanelColour, tr("存储卡："));
    CreateStatic(this, idSdcardText, QRect(356, 439, 323, 17), kPanelColour);

    m_pPreview->setObjectName(QString::number(idPreview));
    m_pPreview->setGeometry(15, 55, 225, 331);

    const int buttons[] = {idCopy, idSave, idEnlarge};
    const int images[] = {181, 182, 183};
    // Three buttons 75 pixels apart, at x = 15, 90 and 165.
    for (int i = 0; i < 3; ++i) {
        auto* button = new CHoverButton(this);
        button->setObjectName(QString::number(buttons[i]));
        button->move(15 + 75 * i, 390);
        button->SetImage(images[i]);
    }
    auto* askRoot = new QPushButton(tr("重新请求Root授权"), this);
    askRoot->setObjectName(QString::number(idAskRoot));
    askRoot->setGeometry(560, 300, 130, 22);
    askRoot->hide();
    // The button hides itself before the request is made; later RefreshInfo calls decide whether
    // it shows again.
    connect(askRoot, &QPushButton::clicked, this, [askRoot] {
        askRoot->hide();
        if (CMainFrame* frame = CMainFrame::Instance()) {
            frame->AskRootAgain();
        }
    });
    // Button() finds these by object name, so these connections must come after the loop that set
    // the names.
    connect(Button(idCopy), &CHoverButton::clicked, this, &CMyMobileInfoDlg::CopyScreenshot);
    connect(Button(idSave), &CHoverButton::clicked, this, &CMyMobileInfoDlg::SaveScreenshot);
    connect(Button(idEnlarge), &CHoverButton::clicked, this, &CMyMobileInfoDlg::ShowLargeScreen);
    RefreshInfo();
}

CMyMobileInfoDlg::~CMyMobileInfoDlg() {
    g_windowRegistry.Clear(slotPhoneDetails, this);
    // Tells the capture thread the live screen is not shown as the page goes, whatever the last
    // show or hide said.
    ScreenCaptureThread::SetLiveScreenShown(false);
}

QLabel* CMyMobileInfoDlg::Label(int id) const {
    // Searches direct children only and returns null for an unknown id. The callers here use the
    // result without a check, so each id they pass must have been created in the constructor.
    return findChild<QLabel*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

CBmpProgCtrl* CMyMobileInfoDlg::Bar(int id) const {
    return findChild<CBmpProgCtrl*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

CHoverButton* CMyMobileInfoDlg::Button(int id) const {
    return findChild<CHoverButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CMyMobileInfoDlg::RefreshInfo() {
    // Without a phone record, an empty PhoneInfo leaves every row showing its caption with a blank
    // value.
    const PhoneInfo info = m_pPhoneInfo ? m_pPhoneInfo->Snapshot() : PhoneInfo{};
    Label(idTitle)->setText(QStringLiteral("%1 %2").arg(WithoutLineEnd(info.strManufacturer),
                                                        WithoutLineEnd(info.strModel)));
    for (const Row& row : kRows) {
        QString value = WithoutLineEnd(info.*(row.field));
        // Phones of today say more than the rows had room for: it joins the row it belongs to.
        if (row.id == idAndroid && !info.strSecurityPatch.isEmpty()) {
            value += QStringLiteral(" · ") + info.strSecurityPatch;
        } else if (row.id == idBuild && !info.strBuildId.isEmpty()) {
            value = info.strBuildId;
        } else if (row.id == idRooted) {
            // The probe's record words it in Chinese; the page says it in its own language.
            value = value == QStringLiteral("是")   ? tr("是")
                    : value == QStringLiteral("否") ? tr("否")
                                                    : value;
        }
        // While the root prompt shows on the phone, the root row asks the user to allow it,
        // whatever the record says.
        if (row.id == idRooted && m_pPhoneInfo && m_pPhoneInfo->RootPromptShown()) {
            value = tr("请在手机上允许Root授权");
        }
        // Only the build and kernel rows are shortened for display; the tooltip keeps the full
        // text.
        const bool longText = row.id == idBuild || row.id == idKernel;
        Label(row.id)->setText(tr(row.format).arg(longText ? ShortForDisplay(value) : value));
        // Build and kernel texts run past their labels.
        Label(row.id)->setToolTip(value);
    }
    // Root refused or not answered in time: the user may allow it and ask again.
    findChild<QPushButton*>(QString::number(idAskRoot), Qt::FindDirectChildrenOnly)
        ->setVisible(info.nState == phoneConnected && !info.shape.OldStyle() &&
                     !info.shape.Rooted() && !(m_pPhoneInfo && m_pPhoneInfo->RootPromptShown()));
    ShowStorage(info.strDataTotal, info.strDataFree, m_pDataBar, Label(idDataText));
    ShowStorage(info.strSdcardTotal, info.strSdcardFree, m_pSdcardBar, Label(idSdcardText),
                info.nState == phoneConnected ? tr("无SD卡") : QString());
    // The preview is filled here only while it is still empty; later frames come through
    // WM_SCREENSHOT_READY.
    if (m_pPreview->ShownSize().isEmpty() && !info.screenshot.IsNull()) {
        ShowScreenshot();
    }
}

namespace {

// A known size as the labels read it; sizes below a megabyte in KB ("0 KB" for nothing).
QString SizeText(double kilobytes) {
    const QString text = FormatKilobytes(kilobytes);
    // An empty text from FormatKilobytes falls back to whole kilobytes, with negatives clamped:
    // 512.4 becomes "512 KB" and -3 becomes "0 KB".
    return text.isEmpty() ? QStringLiteral("%1 KB").arg(qRound64(std::max(kilobytes, 0.0))) : text;
}

}  // namespace

void CMyMobileInfoDlg::ShowStorage(const QString& totalText, const QString& freeText,
                                   CBmpProgCtrl* bar, QLabel* text, const QString& absentText) {
    // A total that is blank after the line ends are removed and the text trimmed counts as
    // unknown.
    if (WithoutLineEnd(totalText).trimmed().isEmpty()) {
        // Nothing known: the captions alone (the bar keeps its place), or what the phone lacks.
        if (!absentText.isEmpty()) {
            bar->SetPos(0);
        }
        text->setText(absentText.isEmpty() ? tr("已用：  剩余：  总容量：") : absentText);
        return;
    }
    const double total = KilobytesFromText(totalText);
    const double free = KilobytesFromText(freeText);
    const double used = total - free;
    if (total > 0) {
        // The position is the used share of kBarRange, truncated; half used gives kBarRange / 2. A
        // total of zero or less leaves the bar as it was.
        bar->SetPos(int(used / total * kBarRange));
    }
    text->setText(
        tr("已用：%1  剩余：%2  总容量：%3").arg(SizeText(used), SizeText(free), SizeText(total)));
}

QImage CMyMobileInfoDlg::CurrentScreenshot() const {
    return m_pPhoneInfo ? m_pPhoneInfo->Screenshot().Image() : QImage();
}

void CMyMobileInfoDlg::ShowScreenshot() {
    // The capture thread made the small copy: nothing of the full frame is scaled here.
    const QImage preview = m_pPhoneInfo ? m_pPhoneInfo->ScreenPreview() : QImage();
    const QImage picture = preview.isNull() ? CurrentScreenshot() : preview;
    if (!picture.isNull()) {
        m_pPreview->SetPicture(picture);
    }
    UpdateLargeScreen();
}

void CMyMobileInfoDlg::ShowLargeScreen() {
    if (!m_pLargeView) {
        // Created on first use as a child of the page; later presses reuse the same window.
        m_pLargeView = new CLargeScreenView(this);
        // Capture runs while either view of the live screen is shown.
        connect(m_pLargeView, &CLargeScreenView::shownChanged, this,
                [this] { ScreenCaptureThread::SetLiveScreenShown(LiveScreenShown()); });
    }
    UpdateLargeScreen();
    m_pLargeView->show();
    m_pLargeView->raise();
    m_pLargeView->activateWindow();
}

void CMyMobileInfoDlg::UpdateLargeScreen() {
    if (m_pLargeView) {
        // The view scales a frame only while it is visible, so passing every frame here costs no
        // scaling while it is hidden.
        m_pLargeView->SetPicture(CurrentScreenshot());
    }
}

bool CMyMobileInfoDlg::LiveScreenShown() const {
    return isVisible() || (m_pLargeView && m_pLargeView->isVisible());
}

void CMyMobileInfoDlg::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Showing the page sets true outright. Hiding checks again, because the large view may still
    // be open.
    ScreenCaptureThread::SetLiveScreenShown(true);
}

void CMyMobileInfoDlg::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    ScreenCaptureThread::SetLiveScreenShown(LiveScreenShown());
}

void CMyMobileInfoDlg::CopyScreenshot() {
    const QImage picture = CurrentScreenshot();
    // With no screenshot yet, the press does nothing.
    if (picture.isNull()) {
        return;
    }
    QGuiApplication::clipboard()->setImage(picture);
}

QString CMyMobileInfoDlg::SuggestedScreenshotName(const QDateTime& now) {
    // The time to the second, followed by the milliseconds without padding, so 45 ms adds "45" and
    // 450 ms adds "450".
    return now.toString(QStringLiteral("yyyyMMddHHmmss")) + QString::number(now.time().msec());
}

bool CMyMobileInfoDlg::WriteScreenshot(const QImage& picture, const QString& path, QString* error) {
    return SaveScreenshotFile(picture, path, error);
}

namespace {

// Qt's own file dialog opens with its name column too narrow for a screenshot's name and the
// others cut: room for the names, the rest as wide as their texts.
void ShowFileColumnsWhole(QFileDialog* dialog) {
    // The dialog is at least 760 by 480 pixels.
    dialog->resize(std::max(dialog->width(), 760), std::max(dialog->height(), 480));
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) {
        return;  // the desktop's own dialog
    }
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column is sized to its text, except the first, the name, which takes the remaining
    // width.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

}  // namespace

void CMyMobileInfoDlg::SaveScreenshot() {
    const QImage picture = CurrentScreenshot();
    const QString title = tr("保存截屏");
    if (picture.isNull()) {
        QMessageBox::information(this, title, tr("还没有手机屏幕的截屏，请稍后再试。"));
        return;
    }
    // Pictures go to the pictures folder, as PNG unless the user picks the BMP of old.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Falls back to the home folder when the pictures location is not an existing directory.
    const QString folder = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    QFileDialog dialog(
        this, title, QDir(folder).filePath(SuggestedScreenshotName(QDateTime::currentDateTime())));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Replacing is asked below, the same way whichever dialog the desktop gives.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters({tr("PNG 图片 (*.png)"), tr("截屏文件 (*.bmp)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    ShowFileColumnsWhole(&dialog);
    // Changing the filter changes the suffix added to a name typed without one; any filter without
    // *.png gives bmp.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter.contains(QStringLiteral("*.png")) ? QStringLiteral("png")
                                                                         : QStringLiteral("bmp"));
    });
    // If the dialog is cancelled or no file is chosen, nothing is written.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().first();
    // Replacing an existing file needs an explicit Yes; No is the default button.
    if (QFileInfo::exists(path) &&
        QMessageBox::question(
            this, title, tr("文件“%1”已经存在。要替换它吗？").arg(QFileInfo(path).fileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    QString error;
    // On failure, the path and the writer's reason are shown in a warning.
    if (!WriteScreenshot(picture, path, &error)) {
        QMessageBox::warning(this, title, tr("无法保存截屏到“%1”：%2").arg(path, error));
    }
}

bool CMyMobileInfoDlg::event(QEvent* e) {
    if (!AppMessageEvent::Is(e)) {
        return QWidget::event(e);
    }
    auto* message = static_cast<AppMessageEvent*>(e);
    // Connect and absent both refresh every fact; any other app message is only marked handled.
    if (message->message == WM_PHONE_CONNECTED || message->message == WM_PHONE_ABSENT) {
        RefreshInfo();
    } else if (message->message == WM_SCREENSHOT_READY) {
        ShowScreenshot();
    }
    message->result = 0;
    return true;
}

void CMyMobileInfoDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kPanelColour);
    // The divider is drawn at x 255 and the panel at 264,57, each at its device-independent size
    // so high-DPI bitmaps keep their layout size.
    const QPixmap divider = LoadBitmapResource(169);
    painter.drawPixmap(QRect(QPoint(255, 0), divider.deviceIndependentSize().toSize()), divider);
    const QPixmap panel = LoadBitmapResource(170);
    painter.drawPixmap(QRect(QPoint(264, 57), panel.deviceIndependentSize().toSize()), panel);
}

}  // namespace kf
