#include "pages/mymobileview.h"

#include <QLabel>

#include "controls/hoverbutton.h"
#include "controls/theme.h"
#include "mainwindow/mainfrm.h"
#include "market/htmlctrl.h"
#include "market/marketurls.h"
#include "pages/backupmobiledlg.h"
#include "pages/mymobileinfodlg.h"
#include "pages/restoremobiledlg.h"

namespace kf {

namespace {

const QRect kPanelPlace(2, 52, 725, 468);

}  // namespace

CMyMobileView::CMyMobileView(QWidget* parent)
    : CPageView(pagePhone, 162, parent),
      m_pInfoDlg(new CMyMobileInfoDlg(this)),
      m_pBackupDlg(new CBackupMobileDlg(this)),
      m_pRestoreDlg(new CRestoreMobileDlg(this)),
      m_pRanking(nullptr) {
    m_pBackupDlg->hide();
    m_pRestoreDlg->hide();

    auto* placeholder = new QLabel(this);
    placeholder->setGeometry(QRect(QPoint(725, 52), QPoint(977, 566)).adjusted(0, 0, -1, -1));
    m_pRanking = new CHtmlCtrl(this);
    if (m_pRanking->CreateOverPlaceholder(idRanking, placeholder, this, this)) {
        m_pRanking->setObjectName(QString::number(idRanking));
        m_pRanking->Navigate(RankingUrl());
    } else {
        delete m_pRanking;
        m_pRanking = nullptr;
    }

    if (CMainFrame* frame = CMainFrame::Instance()) {
        SetPhoneInfo(&frame->GetPhoneInfo());
    }
    m_pInfoDlg->setGeometry(kPanelPlace);
    m_pInfoDlg->show();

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
        button->setObjectName(QString::number(b.id));
        button->move(b.x, 0);
        button->SetImage(b.image);
        connect(button, &CHoverButton::clicked, this, b.command);
    }
}

void CMyMobileView::SetPhoneInfo(SharedPhoneInfo* info) {
    m_pInfoDlg->SetPhoneInfo(info);
    m_pBackupDlg->SetPhoneInfo(info);
    m_pRestoreDlg->SetPhoneInfo(info);
}

CHoverButton* CMyMobileView::Button(int id) const {
    return findChild<CHoverButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CMyMobileView::ShowDetails() {
    m_pInfoDlg->setGeometry(kPanelPlace);
    m_pInfoDlg->show();
    m_pInfoDlg->raise();
    m_pBackupDlg->hide();
    m_pRestoreDlg->hide();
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
    m_pRestoreDlg->RefreshBackupList();
    m_pInfoDlg->hide();
    m_pBackupDlg->hide();
    m_pRestoreDlg->show();
    m_pRestoreDlg->raise();
}

void CMyMobileView::RefreshDetails() {
    m_pInfoDlg->RefreshInfo();
}

}  // namespace kf
