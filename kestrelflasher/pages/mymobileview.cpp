/*
 * Builds the phone page, where a details panel, a backup panel and a restore panel share one
 * rectangle, kPanelPlace. The three picture buttons bring one panel forward and hide the other
 * two. To the right, a browser made over a placeholder label shows the market ranking, and a local
 * note takes its place when the page cannot load. A fourth button has adb reboot the phone into
 * its bootloader on a worker thread, and failures come back to the GUI thread through a queued
 * call. The phone record given to the page is handed on to all three panels, so they all read the
 * same record.
 */
#include "pages/mymobileview.h"

#include <QLabel>
#include <QMetaObject>

#include "controls/bitmapresource.h"
#include "controls/hoverbutton.h"
#include "controls/taborder.h"
#include "controls/theme.h"
#include "controls/windownote.h"
#include "devicelink/adbclient.h"
#include "devicelink/phoneinfo.h"
#include "mainwindow/mainfrm.h"
#include "market/htmlctrl.h"
#include "market/marketurls.h"
#include "pages/backupmobiledlg.h"
#include "pages/mymobileinfodlg.h"
#include "pages/restoremobiledlg.h"
#include "platform/uilanguage.h"

namespace kf {

namespace {

// The panels' rectangle in page coordinates is 725 x 468 from (2, 52), the same size as
// CMyMobileInfoDlg's kWidth x kHeight, which leaves the top 52 pixels for the buttons.
const QRect kPanelPlace(2, 52, 725, 468);

// %1 takes the UI locale's BCP 47 name, %2 the bold headline and %3 the explanation; both texts
// are HTML-escaped before they are inserted.
const char kRankingUnavailable[] = R"html(<!DOCTYPE html>
<html lang="%1"><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; background: rgb(236, 243, 251); color: #4a5d72;
  font: 13px "Noto Sans CJK SC", sans-serif; user-select: none; }
div { position: absolute; top: 40%; left: 12px; right: 12px; text-align: center;
  line-height: 1.8; }
b { color: rgb(0, 108, 183); font-size: 14px; }
</style></head><body><div id="note"><b>%2</b><br>
%3</div></body></html>)html";

}  // namespace

CMyMobileView::CMyMobileView(QWidget* parent)
    : CPageView(pagePhone, 162, parent),
      m_pInfoDlg(new CMyMobileInfoDlg(this)),
      m_pBackupDlg(new CBackupMobileDlg(this)),
      m_pRestoreDlg(new CRestoreMobileDlg(this)),
      m_pRanking(nullptr) {
    // Only the details panel starts out visible; the other two wait for their buttons.
    m_pBackupDlg->hide();
    m_pRestoreDlg->hide();

    m_pRankingPlaceholder = new QLabel(this);
    // A QRect built from two corners includes both, so without the adjustment it would be 253 x
    // 515; adjusted(0, 0, -1, -1) makes it 252 x 514 from (725, 52).
    m_pRankingPlaceholder->setGeometry(
        QRect(QPoint(725, 52), QPoint(977, 566)).adjusted(0, 0, -1, -1));
    // When browsers wait for the window, the placeholder stays and CreateRanking is called later;
    // it clears the placeholder pointer, so the browser is made at most once.
    if (!BrowsersWaitForWindow()) {
        CreateRanking();
    }

    // Without a main frame the page has no record until SetPhoneInfo is called, and
    // RebootToBootloader then treats the phone as not connected.
    if (CMainFrame* frame = CMainFrame::Instance()) {
        SetPhoneInfo(&frame->GetPhoneInfo());
    }
    m_pInfoDlg->setGeometry(kPanelPlace);
    m_pInfoDlg->show();

    // Each entry gives the id used as the object name, the x position on the top row (175 pixels
    // apart), the bitmap number and the slot a click calls.
    const struct {
        int id;
        int x;
        int image;
        void (CMyMobileView::*command)();
    } buttons[] = {
        {idDetails, 2, 167, &CMyMobileView::ShowDetails},
        {idBackup, 177, 165, &CMyMobileView::ShowBackup},
        {idRestore, 352, 166, &CMyMobileView::ShowRestore},
    };
    for (const auto& b : buttons) {
        auto* button = new CHoverButton(this);
        // The id is stored as the object name so that Button(id) can find the button with
        // findChild.
        button->setObjectName(QString::number(b.id));
        button->move(b.x, 0);
        button->SetImage(b.image);
        connect(button, &CHoverButton::clicked, this, b.command);
    }
    auto* reboot = new CHoverButton(this);
    reboot->setObjectName(QString::number(idRebootBootloader));
    const QPixmap image = LoadBitmapResource(140);
    // The bitmap is stretched to 170 logical pixels wide at its own height; multiplying by the
    // device pixel ratio sizes it in device pixels, so it stays sharp on high-DPI screens.
    reboot->SetImage(image.scaled(QSize(170, image.height()) * image.devicePixelRatio(),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    reboot->SetText(tr("重启到Bootloader"));
    reboot->CentreText(10);
    reboot->SetTextColor(kCaptionColour);
    reboot->move(560, 6);
    connect(reboot, &CHoverButton::clicked, this, &CMyMobileView::RebootToBootloader);
    // Runs after every button exists, because UpdateTabOrder looks the buttons up by id.
    UpdateTabOrder();
}

CMyMobileView::~CMyMobileView() {
    // The reboot thread captures this, so it has to finish before the page's members are
    // destroyed.
    if (m_reboot.joinable()) {
        m_reboot.join();
    }
}

void CMyMobileView::RebootToBootloader() {
    // Works from a snapshot copy, so the checks and the serial cannot change under the worker
    // thread.
    const PhoneInfo phone = m_pPhoneInfo ? m_pPhoneInfo->Snapshot() : PhoneInfo{};
    if (phone.nState != phoneConnected || phone.strSerial.isEmpty()) {
        OpenWindowNote(m_pRebootNote, this, QStringLiteral("rebootNote"), tr("重启到Bootloader"),
                       tr("请先连接手机"),
                       tr("请用USB数据线连接手机，并在手机上打开USB调试。连接成功后再点"
                          "“重启到Bootloader”。"));
        return;
    }
    // A std::thread that is still joinable must be joined before it is assigned, or the assignment
    // calls std::terminate; this blocks until any earlier adb call has returned.
    if (m_reboot.joinable()) {
        m_reboot.join();
    }
    // The serial is copied into the lambda, so the thread never reads the shared record.
    m_reboot = std::thread([this, serial = phone.strSerial] {
        const adb::RebootResult reboot = adb::Reboot(serial, QStringLiteral("bootloader"));
        if (reboot.accepted) {
            return;  // the device search finds the phone in its bootloader
        }
        // The destructor joins this thread before the page goes, and a call queued for a page
        // that has gone is dropped.
        QMetaObject::invokeMethod(
            this,
            [this, error = reboot.error] {
                // Runs on the GUI thread, because invokeMethod queued it for this page.
                OpenWindowNote(m_pRebootNote, this, QStringLiteral("rebootNote"),
                               tr("重启到Bootloader"), tr("手机没有重启到Bootloader"),
                               tr("ADB的回答：%1").arg(error));
            },
            Qt::QueuedConnection);
    });
}

// One record is shared by the page and all three panels.
void CMyMobileView::SetPhoneInfo(SharedPhoneInfo* info) {
    m_pPhoneInfo = info;
    m_pInfoDlg->SetPhoneInfo(info);
    m_pBackupDlg->SetPhoneInfo(info);
    m_pRestoreDlg->SetPhoneInfo(info);
}

CHoverButton* CMyMobileView::Button(int id) const {
    // Looks only at direct children, so controls inside the panels with the same number as their
    // name are never matched.
    return findChild<CHoverButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CMyMobileView::ShowDetails() {
    m_pInfoDlg->setGeometry(kPanelPlace);
    m_pInfoDlg->show();
    m_pInfoDlg->raise();
    m_pBackupDlg->hide();
    m_pRestoreDlg->hide();
    // Refreshed after it is shown, so the labels reflect the record at the moment the panel is
    // brought forward.
    m_pInfoDlg->RefreshInfo();
}

void CMyMobileView::ShowBackup() {
    m_pBackupDlg->setGeometry(kPanelPlace);
    m_pInfoDlg->hide();
    m_pBackupDlg->show();
    m_pBackupDlg->raise();
    m_pRestoreDlg->hide();
}

void CMyMobileView::ShowRestore() {
    m_pRestoreDlg->setGeometry(kPanelPlace);
    // The backup list is cleared and requested again before the panel appears.
    m_pRestoreDlg->RefreshBackupList();
    m_pInfoDlg->hide();
    m_pBackupDlg->hide();
    m_pRestoreDlg->show();
    m_pRestoreDlg->raise();
}

void CMyMobileView::RefreshDetails() {
    m_pInfoDlg->RefreshInfo();
}

void CMyMobileView::CreateRanking() {
    // Returns early when the browser exists or the placeholder has already been used.
    if (m_pRanking || !m_pRankingPlaceholder) {
        return;
    }
    m_pRanking = new CHtmlCtrl(this);
    if (m_pRanking->CreateOverPlaceholder(idRanking, m_pRankingPlaceholder, this, this)) {
        m_pRanking->setObjectName(QString::number(idRanking));
        m_pRanking->Navigate(RankingUrl());
    } else {
        // When the browser cannot be made over the placeholder, it is deleted and Ranking() stays
        // null; the placeholder pointer is cleared either way, so there is no retry.
        delete m_pRanking;
        m_pRanking = nullptr;
    }
    m_pRankingPlaceholder = nullptr;
}

void CMyMobileView::UpdateTabOrder() {
    // The panel buttons first, then the panel shown (the ranking's browser keeps the place the
    // engine gives its surface).
    QList<QWidget*> chain{Button(idDetails), Button(idBackup), Button(idRestore)};
    for (QWidget* panel : {static_cast<QWidget*>(m_pInfoDlg), static_cast<QWidget*>(m_pBackupDlg),
                           static_cast<QWidget*>(m_pRestoreDlg)}) {
        // Collects the tab stops of all three panels, in the order details, backup, restore.
        chain << TabStopsWithin(panel);
    }
    ChainTabOrder(chain);
}

void CMyMobileView::OnPageNavigateError(const QString&, const QString&, int, bool*) {
    // Only has an effect when a ranking browser exists.
    if (m_pRanking) {
        // Shown as a document of no origin: it can send no page command.
        m_pRanking->setHtml(
            QString::fromUtf8(kRankingUnavailable)
                .arg(UiLocale().bcp47Name(), tr("刷机包排行暂时无法显示").toHtmlEscaped(),
                     tr("请检查网络连接，或稍后在“ROM市场”中查看。").toHtmlEscaped()));
    }
}

}  // namespace kf
