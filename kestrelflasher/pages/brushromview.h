#pragma once

#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <thread>

#include "pages/pageview.h"
#include "recovery/recoverypath.h"
#include "recovery/romcheck.h"
#include "recovery/script/brushingromthread.h"
#include "recovery/verdictwaiter.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace kf {

class CBmpProgCtrl;
class CHoverButton;
class CListBoxCH;
class CPreviewRect;
class SharedPhoneInfo;

// The flash wizard page: choose a package, choose the options, watch the package go to the
// phone, then the closing words (and, once the phone is back, what recovery made of it). The
// flash job does the work; the page shows what it reports. Controls carry their numbers as
// object names.
class CBrushRomView : public CPageView {
    Q_OBJECT
public:
    enum Step { stepChooseRom = 0, stepOptions = 1, stepFlashing = 2, stepDone = 3 };
    enum ControlId {
        idNext = 1042,
        idBrowse = 1043,
        idBack = 1044,
        idStepPicture = 1045,
        idStepBar = 1046,
        idFlashingLabel = 1047,
        idTransferBar = 1048,
        idRoot = 1049,
        idFileBox = 1053,
        idBackup = 1059,
        idFlashNew = 1060,
        idFlashUpdate = 1061,
        idBackupHint = 1062,
        idFlashNewHint = 1063,
        idFlashUpdateHint = 1064,
        idFileIcon = 1065,
        idMessages = 1068,
        idPathLine = 1071,
        idStop = 1072,
        idTransferFigures = 1073,
    };
    // Bars run from 0 to their width in pixels.
    static constexpr int kBarRange = 644;

    explicit CBrushRomView(QWidget* parent = nullptr);
    ~CBrushRomView() override;

    // The phone record the page reads and gives the job.
    void SetPhoneInfo(SharedPhoneInfo* phone) { m_pPhone = phone; }

    int Step() const { return m_nStep; }
    QString RomPath() const { return m_strRomPath; }
    quint64 RomSize() const { return m_nRomSize; }
    bool IsJobRunning() const { return m_bJobRunning; }
    const CRecoveryJob* FlashThread() const { return m_pFlashThread; }
    // The path the options step chose for the phone in hand, and why.
    const RecoveryPath& ChosenPath() const { return m_path; }
    CListBoxCH* Messages() const { return m_lstMessages; }
    // The open-file dialog while Browse shows it.
    QFileDialog* FileDialog() const { return m_pFileDialog; }
    // The package check runs on a worker; true until its result is shown.
    bool IsCheckingPackage() const { return m_bCheckingPackage; }
    // True while a flash runs or its verdict is awaited.
    bool IsBusy() const { return m_bJobRunning || m_verdictWaiter.IsWaiting(); }
    // Stops the flash (its adb ends; it takes its script and package back) and the wait for a
    // verdict, and waits until the job has ended. For the window closing.
    void StopJob();
    // Opens the file chooser, as "浏览" does, while the first step shows.
    void BrowseForPackage() {
        if (m_nStep == stepChooseRom) {
            OnBrowse();
        }
    }

signals:
    // Back in step 0 and "完 成" hand the user back to the market page.
    void showPage(int pageId);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void CreateControls();
    void LayoutStep(int step);
    void SetStepPicture(int step);
    void FillWarnings();
    // Chooses the path for the phone now and shows it on the options step, with the options
    // that cannot work on it disabled.
    void ShowPath();

    void OnNext();
    // Asks before a job that wipes data or repeats one that failed; starts it when confirmed.
    void ConfirmThenStart();
    void BeginFlash();
    void OnStop();
    void OnRoot();
    void OnBack();
    void OnBrowse();
    void StartFlash();
    void ChooseRom(const QString& path);
    // Step 0's list with the package's problem below the warnings; false when there is one,
    // or while its check still runs on the worker.
    bool ShowPackageCheck();
    QString PackageKey() const;
    void StartPackageCheck(const QString& key);
    void OnPackageChecked(const QString& key, RomPackageProblem problem);

    void OnJobStatus(JobStatus status);
    void OnJobProgress(qint64 bytesOnPhone);
    void ShowVerdict(const RecoveryVerdict& verdict);
    // A warning line in the list: why a press did nothing.
    void Say(const QString& text);

    SharedPhoneInfo* Phone() const { return m_pPhone; }

    QString m_strRomPath;
    int m_nStep = stepChooseRom;
    quint64 m_nRomSize = 0;
    bool m_bJobRunning = false;
    QPointer<CRecoveryJob> m_pFlashThread;
    bool m_bLastFailed = false;
    std::thread m_checkThread;
    bool m_bCheckingPackage = false;
    bool m_bCheckAgain = false;
    bool m_bAdvanceWhenChecked = false;
    QString m_checkedKey;
    QString m_checkingKey;
    RomPackageProblem m_checkedProblem = RomPackageProblem::None;
    QElapsedTimer m_copyClock;
    RecoveryPath m_path;

    // Waits for recovery's verdict once the phone was handed over.
    CVerdictWaiter m_verdictWaiter;

    SharedPhoneInfo* m_pPhone = nullptr;
    QPointer<QFileDialog> m_pFileDialog;

    CHoverButton* m_btnBrowse = nullptr;
    CHoverButton* m_btnNext = nullptr;
    QLabel* m_stcPath = nullptr;
    CHoverButton* m_btnBack = nullptr;
    CHoverButton* m_btnRoot = nullptr;
    CHoverButton* m_btnStop = nullptr;
    QLabel* m_stcFigures = nullptr;
    QLabel* m_stcStepPicture = nullptr;
    CBmpProgCtrl* m_progStep = nullptr;
    CBmpProgCtrl* m_progTransfer = nullptr;
    QLabel* m_stcFlashing = nullptr;
    CPreviewRect* m_fileBox = nullptr;
    QLabel* m_stcFileIcon = nullptr;
    QCheckBox* m_chkBackup = nullptr;
    QLabel* m_stcBackupHint = nullptr;
    QRadioButton* m_radFlashNew = nullptr;
    QLabel* m_stcFlashNewHint = nullptr;
    QRadioButton* m_radFlashUpdate = nullptr;
    QLabel* m_stcFlashUpdateHint = nullptr;
    CListBoxCH* m_lstMessages = nullptr;
};

}  // namespace kf
