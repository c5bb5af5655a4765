#include "mainwindow/middlefrm.h"

#include <QMouseEvent>

#include "mainwindow/downloadview.h"
#include "pages/brushromview.h"
#include "pages/mymobileview.h"
#include "pages/nonemobileview.h"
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
    if (m_nCurPage == pageNoPhone) {
        ShowPage(pagePhone);
        m_pMyMobileView->RefreshDetails();
    }
    // A phone back from recovery after a flash the wizard started brings the flash's verdict.
    SendAppMessage(m_pBrushRomView, WM_PHONE_CONNECTED);
}

void CMiddleFrm::OnPhoneAbsent() {
    if (m_nCurPage == pagePhone) {
        ShowPage(pageNoPhone);
        m_pMyMobileView->RefreshDetails();
    }
    if (m_nCurPage == pageFlash) {
        // The wizard must know before anything else happens that its phone has gone.
        SendAppMessage(m_pBrushRomView, WM_PHONE_ABSENT);
    }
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
