/*
 * Builds the navigation bar's five image buttons and wires each to a handler. The three page
 * buttons ask the page frame to show a page, while minimise and close act on the top-level window.
 * The pressed look of the page buttons follows the frame's pageShown signal. Until SetMiddleFrm is
 * called, the page handlers return at once, and OnPhone picks its page from the optional
 * phone-state source and the bootloader check.
 */
#include "mainwindow/topview.h"

#include <QPainter>

#include "controls/bitmapresource.h"
#include "controls/hoverbutton.h"
#include "controls/taborder.h"
#include "devicelink/bootloaderphone.h"
#include "devicelink/phoneinfo.h"
#include "mainwindow/middlefrm.h"
#include "pages/pageview.h"
#include "pages/rommarketview.h"

namespace kf {

namespace {

// The button's object name is its id as text, and the image number is handed to SetImage
// unchanged.
CHoverButton* MakeButton(QWidget* parent, int id, QPoint corner, int image) {
    auto* button = new CHoverButton(parent);
    button->setObjectName(QString::number(id));
    button->move(corner);
    button->SetImage(image);
    return button;
}

}  // namespace

CTopView::CTopView(QWidget* parent)
    : QWidget(parent),
      m_btnFlash(MakeButton(this, 1004, {490, 20}, 133)),
      m_btnPhone(MakeButton(this, 1005, {357, 20}, 132)),
      m_btnMarket(MakeButton(this, 1006, {224, 20}, 134)),
      m_btnClose(MakeButton(this, 1003, {938, 0}, 130)),
      m_btnMinimize(MakeButton(this, 1002, {904, 0}, 131)) {
    setFixedSize(kWidth, kHeight);
    m_btnMarket->setToolTip(tr("ROM市场"));
    m_btnPhone->setToolTip(tr("我的手机"));
    m_btnFlash->setToolTip(tr("一键刷机"));
    m_btnMinimize->setToolTip(tr("最小化"));
    m_btnClose->setToolTip(tr("关闭"));
    connect(m_btnMarket, &CHoverButton::clicked, this, &CTopView::OnMarket);
    connect(m_btnPhone, &CHoverButton::clicked, this, &CTopView::OnPhone);
    connect(m_btnFlash, &CHoverButton::clicked, this, &CTopView::OnFlash);
    connect(m_btnMinimize, &CHoverButton::clicked, this, &CTopView::OnMinimize);
    connect(m_btnClose, &CHoverButton::clicked, this, &CTopView::OnClose);
    // Left to right, as the bar shows them.
    ChainTabOrder({m_btnMarket, m_btnPhone, m_btnFlash, m_btnMinimize, m_btnClose});
}

void CTopView::SetMiddleFrm(CMiddleFrm* middleFrm) {
    // Drops every connection from the previous frame to this view, so a replaced frame no longer
    // moves the marks; passing null just unhooks it.
    if (m_pMiddleFrm) {
        disconnect(m_pMiddleFrm, nullptr, this, nullptr);
    }
    m_pMiddleFrm = middleFrm;
    if (m_pMiddleFrm) {
        connect(m_pMiddleFrm, &CMiddleFrm::pageShown, this, &CTopView::MarkCurrentPage);
        // pageShown fires only on later page changes, so the page already shown is marked here at
        // once.
        MarkCurrentPage(m_pMiddleFrm->CurrentPage());
    }
}

void CTopView::MarkCurrentPage(int pageId) {
    // The market button stays pressed on the downloads page, and the phone button on both phone
    // pages; the bootloader page leaves all three page buttons unpressed.
    m_btnMarket->SetCheck(pageId == pageMarket || pageId == pageDownloads);
    m_btnPhone->SetCheck(pageId == pagePhone || pageId == pageNoPhone);
    m_btnFlash->SetCheck(pageId == pageFlash);
}

void CTopView::OnMarket() {
    if (!m_pMiddleFrm) {
        return;
    }
    // The market shown as unreachable is tried again rather than shown as it was.
    CRomMarketView* market = m_pMiddleFrm->RomMarketView();
    if (market && market->ShowsOfflinePage()) {
        market->ReloadMarket();
    }
    m_pMiddleFrm->ShowPage(pageMarket);
}

void CTopView::OnPhone() {
    if (!m_pMiddleFrm) {
        return;
    }
    // With no source set, the phone counts as absent: the button then opens the bootloader page
    // when a bootloader phone is found, and the no-phone page otherwise.
    const int state = m_phoneState ? m_phoneState() : phoneAbsent;
    // A phone in its bootloader is shown on its own page.
    const int absent = CurrentBootloaderPhone() ? pageBootloader : pageNoPhone;
    m_pMiddleFrm->ShowPage(state == phoneAbsent ? absent : pagePhone);
}

void CTopView::OnFlash() {
    if (m_pMiddleFrm) {
        m_pMiddleFrm->ShowPage(pageFlash);
    }
}

void CTopView::OnMinimize() {
    window()->showMinimized();
}

void CTopView::OnClose() {
    window()->close();
}

void CTopView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Only the banner is drawn here; the buttons are child widgets and paint themselves on top.
    painter.drawPixmap(QPoint(0, 0), LoadBitmapResource(135));
}

}  // namespace kf
