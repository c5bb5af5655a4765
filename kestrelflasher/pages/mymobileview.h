#pragma once

#include <QMessageBox>
#include <QPointer>
#include <thread>

#include "market/html_host_handlers.h"
#include "pages/pageview.h"

namespace kf {

class CBackupMobileDlg;
class CHoverButton;
class CHtmlCtrl;
class CMyMobileInfoDlg;
class CRestoreMobileDlg;
class SharedPhoneInfo;

// The phone page: three panels of the current phone (details, backup, restore) switched by
// three picture buttons, beside the ranking page of the market in a browser (whose host
// callbacks keep their defaults, but for a local note when the page cannot load).
class CMyMobileView : public CPageView, public CHtml_Host_Handlers {
    Q_OBJECT
public:
    enum ControlId {
        idDetails = 1025,
        idBackup = 1026,
        idRestore = 1027,
        idRanking = 1028,
        idRebootBootloader = 1029,
    };

    explicit CMyMobileView(QWidget* parent = nullptr);
    ~CMyMobileView() override;

    // Brings the details panel to the front and refreshes it; what the page's details button
    // does and what the page frame calls each time it shows the page.
    virtual void ShowDetails();
    void ShowBackup();
    // Shows the restore panel and has it list the phone's backups again.
    void ShowRestore();
    // Refreshes the details panel's texts from the phone record.
    virtual void RefreshDetails();

    // The record every panel reads; the main window's by default.
    void SetPhoneInfo(SharedPhoneInfo* info);

    CMyMobileInfoDlg* InfoDlg() const { return m_pInfoDlg; }
    CBackupMobileDlg* BackupDlg() const { return m_pBackupDlg; }
    CRestoreMobileDlg* RestoreDlg() const { return m_pRestoreDlg; }
    CHoverButton* Button(int id) const;
    // The ranking browser; null when the browser could not be made.
    CHtmlCtrl* Ranking() const { return m_pRanking; }
    // Makes the ranking browser and opens the ranking, once (at construction unless browsers
    // wait for the window).
    void CreateRanking();
    // Tab goes through the panel buttons, then the panel's controls.
    void UpdateTabOrder();

    // The ranking page could not load: a short note of our own instead of a blank area.
    void OnPageNavigateError(const QString& url, const QString& frameName, int statusCode,
                             bool* cancel) override;

private:
    // "重启到Bootloader": adb reboot bootloader on a thread of its own; the device search
    // then finds the phone in its bootloader. Without a ready phone, or when the phone refuses,
    // a note on the window says why.
    void RebootToBootloader();

    SharedPhoneInfo* m_pPhoneInfo = nullptr;
    QPointer<QMessageBox> m_pRebootNote;
    std::thread m_reboot;
    CMyMobileInfoDlg* m_pInfoDlg;
    CBackupMobileDlg* m_pBackupDlg;
    CRestoreMobileDlg* m_pRestoreDlg;
    CHtmlCtrl* m_pRanking;
    QWidget* m_pRankingPlaceholder = nullptr;
};

}  // namespace kf
