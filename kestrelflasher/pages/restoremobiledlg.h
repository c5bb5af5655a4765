#pragma once

#include <atomic>
#include <thread>

#include "pages/jobdlg.h"
#include "recovery/script/backuplist.h"

namespace kf {

class CRestoreListCtrl;

// Lists the backups on the phone's card and has recovery restore the chosen one.
class CRestoreMobileDlg : public CJobDlg {
    Q_OBJECT
public:
    enum ControlId {
        idPicture = 1037,
        idStepBar = 1038,
        idStart = 1039,
        idText = 1040,
        idProgress = 1041,
        idList = 1067
    };

    explicit CRestoreMobileDlg(QWidget* parent = nullptr);
    ~CRestoreMobileDlg() override;

    // Empties the list and reads the phone's backups again on a worker; the rows come when
    // the phone has answered. An answer for an earlier phone or request is dropped.
    void RefreshBackupList();
    // A listing is under way.
    bool IsListing() const { return m_listWorker.joinable(); }
    // How many listings have filled the list so far.
    int ListingsShown() const { return m_nListingsShown; }

    CRestoreListCtrl* List() const { return m_pList; }
    QLabel* Text() const { return m_pText; }

protected:
    void ShowIdle() override;
    void ShowRunning() override;
    bool OnStartJob() override;
    void ShowProblem(const QString& text) override;
    void ShowStatusText(const QString& text) override;
    QString SuccessText(const VerdictRequest& request,
                        const RecoveryVerdict& verdict) const override;
    bool OnAppMessage(const AppMessageEvent& message) override;
    void PaintBackground(QPainter& painter) override;

private:
    bool StartRestore(const QString& name);
    void StartListingFor(const PhoneInfo& phone);
    void StartListing(const QString& serial, bool twrp, quint64 generation);
    void OnListed(quint64 generation, const QString& serial, const BackupListing& listing);

    QLabel* m_pText;
    CRestoreListCtrl* m_pList;
    std::thread m_listWorker;
    std::atomic<bool> m_bStopListing{false};
    quint64 m_nListGeneration = 0;
    bool m_bListAgain = false;
    int m_nListingsShown = 0;
};

}  // namespace kf
