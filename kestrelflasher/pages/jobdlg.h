#pragma once

#include <QPointer>
#include <QWidget>
#include <array>

#include "devicelink/phoneinfo.h"
#include "recovery/recoverypath.h"
#include "recovery/verdictwaiter.h"

class QLabel;

namespace kf {

class AppMessageEvent;
class CBmpProgCtrl;
class CHoverButton;
class CRecoveryJob;

// What the backup and restore dialogs share: a start button, a picture of the steps with a
// step bar under it, a progress bar, and one recovery job at a time whose reports drive them.
class CJobDlg : public QWidget {
    Q_OBJECT
public:
    enum DlgState { dlgIdle = 0, dlgRunning = 1, dlgDone = 2 };
    static constexpr int kWidth = 725;
    static constexpr int kHeight = 468;
    static constexpr int kBarRange = 644;

    ~CJobDlg() override;

    // The record the dialog reads the phone from (the main window's).
    void SetPhoneInfo(SharedPhoneInfo* info) { m_pPhoneInfo = info; }

    int State() const { return m_nState; }
    bool IsJobRunning() const { return m_bJobRunning; }
    // True while recovery's verdict is awaited.
    bool IsAwaitingVerdict() const { return m_verdictWaiter.IsWaiting(); }
    CHoverButton* StartButton() const { return m_pStartButton; }
    QLabel* StepPicture() const { return m_pStepPicture; }
    CBmpProgCtrl* StepBar() const { return m_pStepBar; }
    CBmpProgCtrl* ProgressBar() const { return m_pProgressBar; }
    // The picture shown for a state (its bitmap number).
    int StepPictureShown() const { return m_nPictureShown; }

protected:
    struct Controls {
        int nButton;
        int nPicture;
        int nStepBar;
        int nProgressBar;
        std::array<int, 3> pictures;  // idle, running, done
        QString strStartCaption;
    };
    CJobDlg(const Controls& controls, QWidget* parent);

    virtual void ShowIdle() = 0;
    virtual void ShowRunning() = 0;
    // The start button in the idle state, with a phone there and no job of this dialog
    // running: sets up and launches the job; true when it runs.
    virtual bool OnStartJob() = 0;
    // Messages other than the jobs' reports; true when handled.
    virtual bool OnAppMessage(const AppMessageEvent&) { return false; }
    virtual void PaintBackground(QPainter&) {}

    // Common parts of both idle and running layouts.
    void ShowIdleSteps();
    void ShowRunningSteps();
    void SetStepPicture(int state);
    // Runs a job that has been set up: self-deleting, started, remembered. A refused job
    // (another job holds the phone) is deleted and its reason shown; false then.
    bool LaunchJob(CRecoveryJob* job);
    // Says why nothing starts, in a box that does not block; false, for OnStartJob.
    bool Refuse(const QString& text);
    // The path the session takes for this task on the phone now; its refusal is said.
    RecoveryPath ChoosePath(RecoveryTask task, const PhoneInfo& phone) const;
    // For a job started after a question: the dialog then shows it running.
    void EnterRunning();
    PhoneInfo Phone() const;
    SharedPhoneInfo* PhoneSource() const { return m_pPhoneInfo; }
    // Shown over the steps when a job fails or is refused.
    virtual void ShowProblem(const QString& text) = 0;
    // Shown over the steps while the dialog waits for recovery, and the verdict.
    virtual void ShowStatusText(const QString& text) = 0;
    // The words for a verdict of success (the backup dialog names the backup and its size).
    virtual QString SuccessText(const VerdictRequest& request,
                                const RecoveryVerdict& verdict) const = 0;

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;

    bool m_bJobRunning = false;
    QPointer<CRecoveryJob> m_pJobThread;
    int m_nState = dlgIdle;

private:
    void OnCommand();
    void OnProgress(qintptr percent);
    void OnStatus(JobStatus status);
    void OnVerdict(const RecoveryVerdict& verdict);
    void ShowDone();

    Controls m_controls;
    SharedPhoneInfo* m_pPhoneInfo = nullptr;
    CHoverButton* m_pStartButton;
    QLabel* m_pStepPicture;
    CBmpProgCtrl* m_pStepBar;
    CBmpProgCtrl* m_pProgressBar;
    int m_nPictureShown = 0;
    VerdictRequest m_verdictRequest;
    CVerdictWaiter m_verdictWaiter;
};

}  // namespace kf
