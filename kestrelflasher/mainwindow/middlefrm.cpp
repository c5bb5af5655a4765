#include "mainwindow/middlefrm.h"

#include <QMouseEvent>

#include "devicelink/bootloaderphone.h"
#include "mainwindow/downloadview.h"
#include "pages/backupmobiledlg.h"
#include "pages/bootloaderview.h"
#include "pages/brushromview.h"
#include "pages/mymobileview.h"
#include "pages/nonemobileview.h"
#include "pages/restoremobiledlg.h"
#include "pages/rommarketview.h"
#include "platform/appmessage.h"

namespace kf {

CMiddleFrm::CMiddleFrm(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    // Created in this order; the market page is the one shown at start.
    m_pNoneMobileView = new CNoneMobileView(this);
    m_pNoneMobileView->hide();
    m_pRomMarketView = new CRomMarketView(this);
    m_pRomMarketView->show();
    m_nCurPage = pageMarket;
    m_pMyMobileView = new CMyMobileView(this);
    m_pMyMobileView->hide();
    m_pDownloadView = new CDownloadView(this);
    m_pDownloadView->hide();
    m_pBrushRomView = new CBrushRomView(this);
    m_pBrushRomView->hide();
    connect(m_pBrushRomView, &CBrushRomView::showPage, this, &CMiddleFrm::ShowPage);
    m_pBootloaderView = new CBootloaderView(this);
    m_pBootloaderView->hide();
}

CPageView* CMiddleFrm::Page(int pageId) const {
    switch (pageId) {
        case pageNoPhone:
            return m_pNoneMobileView;
        case pagePhone:
            return m_pMyMobileView;
        case pageDownloads:
            return m_pDownloadView;
        case pageMarket:
            return m_pRomMarketView;
        case pageFlash:
            return m_pBrushRomView;
        case pageBootloader:
            return m_pBootloaderView;
        default:
            return nullptr;
    }
}

void CMiddleFrm::ShowPage(int pageId) {
    CPageView* page = Page(pageId);
    if (!page) {
        return;
    }
    if (page == m_pMyMobileView) {
        // Even when the phone page is already shown.
        m_pMyMobileView->ShowDetails();
    }
    if (page == m_pBootloaderView) {
        if (const std::optional<BootloaderInfo> phone = CurrentBootloaderPhone()) {
            m_pBootloaderView->SetPhone(*phone);
        }
    }
    if (pageId == m_nCurPage) {
        return;
    }
    CPageView* old = Page(m_nCurPage);
    page->setGeometry(0, 0, kWidth, kHeight);
    page->show();
    page->raise();
    if (old) {
        old->hide();
    }
    m_nCurPage = pageId;
    emit pageShown(pageId);
}

void CMiddleFrm::OnPhoneConnected() {
    m_pBootloaderView->ClearOutcome();
    if (m_nCurPage == pageNoPhone || (m_nCurPage == pageBootloader && !m_pBootloaderView->Busy())) {
        ShowPage(pagePhone);
        m_pMyMobileView->RefreshDetails();
    }
    // A phone back from recovery after a flash the wizard started brings the flash's verdict.
    SendAppMessage(m_pBrushRomView, WM_PHONE_CONNECTED);
}

void CMiddleFrm::OnPhoneAbsent() {
    // A phone in its bootloader has a page of its own, shown wherever the user was looking
    // for the phone; it stays while its action runs or shows how it went.
    const std::optional<BootloaderInfo> bootloader = CurrentBootloaderPhone();
    if (bootloader) {
        m_pBootloaderView->SetPhone(*bootloader);
        if (m_nCurPage == pagePhone || m_nCurPage == pageNoPhone) {
            ShowPage(pageBootloader);
        }
    } else {
        m_pBootloaderView->PhoneLeft();
        if (m_nCurPage == pageBootloader && !m_pBootloaderView->Holding()) {
            ShowPage(pageNoPhone);
        }
    }
    if (m_nCurPage == pagePhone) {
        // A backup or restore sends the phone away and waits for it: its panel, and then its
        // verdict, stays in view.
        if (!PanelAwaitsPhone()) {
            ShowPage(pageNoPhone);
        }
        m_pMyMobileView->RefreshDetails();
    }
    if (m_nCurPage == pageFlash) {
        // The wizard must know before anything else happens that its phone has gone.
        SendAppMessage(m_pBrushRomView, WM_PHONE_ABSENT);
    }
}

bool CMiddleFrm::PanelAwaitsPhone() const {
    for (const CJobDlg* panel : std::initializer_list<const CJobDlg*>{
             m_pMyMobileView->BackupDlg(), m_pMyMobileView->RestoreDlg()}) {
        if (panel && panel->isVisible() && (panel->IsJobRunning() || panel->IsAwaitingVerdict())) {
            return true;
        }
    }
    return false;
}

bool CMiddleFrm::event(QEvent* e) {
    if (AppMessageEvent::Is(e)) {
        auto* message = static_cast<AppMessageEvent*>(e);
        if (message->message == WM_PHONE_CONNECTED) {
            m_pNoneMobileView->SetReadiness(readinessNoPhone);
            OnPhoneConnected();
        } else if (message->message == WM_PHONE_ABSENT) {
            // wParam says why no phone is usable; the no-phone page tells what to do.
            m_pNoneMobileView->SetReadiness(PhoneReadiness(message->wParam));
            OnPhoneAbsent();
        }
        message->result = 0;
        return true;
    }
    return QWidget::event(e);
}

void CMiddleFrm::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

}  // namespace kf
