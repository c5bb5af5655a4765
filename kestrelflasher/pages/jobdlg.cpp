/*
 * Runs the shared dialog through three states: idle, running and done. A click on the start button
 * reaches OnCommand, which checks the phone and asks the subclass's OnStartJob to set up a job;
 * LaunchJob starts the job and keeps a pointer to it. The job reports back as app messages in
 * event(). Progress moves the bar, and the 100 percent report starts a verdict waiter whose
 * callback, OnVerdict, shows success or failure. A failed status or verdict brings the button
 * back, and pressing it drops any wait and returns to idle through the subclass's ShowIdle.
 */
#include "pages/jobdlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>

#include "controls/bitmapresource.h"
#include "controls/bmpprogctrl.h"
#include "controls/hoverbutton.h"
#include "controls/theme.h"
#include "platform/appmessage.h"
#include "platform/uilanguage.h"
#include "recovery/recoveryjob.h"

namespace kf {

namespace {

// Recovery backs up or restores a full phone in 5 to 15 minutes; past this something is wrong.
constexpr int kVerdictLimitSeconds = 20 * 60;

}  // namespace

// Each control takes its id from Controls as its object name. The progress bar starts hidden and
// gets its geometry only when a job runs, in ShowRunningSteps.
CJobDlg::CJobDlg(const Controls& controls, QWidget* parent)
    : QWidget(parent),
      m_controls(controls),
      m_pStartButton(new CHoverButton(this)),
      m_pStepPicture(new QLabel(this)),
      m_pStepBar(new CBmpProgCtrl(this)),
      m_pProgressBar(new CBmpProgCtrl(this)) {
    setGeometry(2, 52, kWidth, kHeight);
    setFont(UiFont(9));

    m_pStartButton->setObjectName(QString::number(controls.nButton));
    m_pStartButton->move(600, 400);
    m_pStartButton->SetImage(140);
    m_pStartButton->SetText(controls.strStartCaption);
    m_pStartButton->SetTextPos(25, 12);
    m_pStartButton->SetTextColor(kCaptionColour);
    // This is the only way into OnCommand; Enter reaches it too, through keyPressEvent's click().
    connect(m_pStartButton, &CHoverButton::clicked, this, &CJobDlg::OnCommand);
    m_pStartButton->setFocusPolicy(Qt::StrongFocus);

    m_pStepPicture->setObjectName(QString::number(controls.nPicture));
    m_pStepPicture->setGeometry(43, 32, 645, 41);
    SetStepPicture(dlgIdle);

    m_pStepBar->setObjectName(QString::number(controls.nStepBar));
    m_pStepBar->SetBitmaps(153, 150, 151, 152);
    // Both bars run from 0 to kBarRange, so a position is a pixel count: idle sets 46, running 340
    // and done the full 644.
    m_pStepBar->SetRange(0, kBarRange);
    m_pStepBar->SetStep(1);
    m_pStepBar->setGeometry(43, 73, 644, 7);

    m_pProgressBar->setObjectName(QString::number(controls.nProgressBar));
    m_pProgressBar->SetBitmaps(157, 155, 154, 156);
    m_pProgressBar->SetRange(0, kBarRange);
    m_pProgressBar->SetStep(1);
    m_pProgressBar->hide();
}

CJobDlg::~CJobDlg() {
    // Stops the waiter first, so its callback, which captures this, is not left pending once the
    // dialog is gone.
    m_verdictWaiter.Stop();
}

void CJobDlg::SetStepPicture(int state) {
    // A state outside 0..2 is clamped, so 5 shows the done picture. The bitmap number is kept for
    // StepPictureShown.
    m_nPictureShown = m_controls.pictures[size_t(std::clamp(state, 0, 2))];
    m_pStepPicture->setPixmap(LoadBitmapResource(m_nPictureShown));
}

void CJobDlg::ShowIdleSteps() {
    m_pStepBar->SetPos(46);
    SetStepPicture(dlgIdle);
    m_pProgressBar->hide();
    m_pStartButton->SetText(m_controls.strStartCaption);
}

void CJobDlg::ShowRunningSteps() {
    // The bar is placed and reset to 0 each time a job starts, so a previous run's position never
    // shows.
    m_pProgressBar->setGeometry(43, 130, 644, 15);
    m_pProgressBar->SetPos(0);
    m_pProgressBar->show();
    m_pStepBar->SetPos(340);
    SetStepPicture(dlgRunning);
    // Hiding the button is what makes clicks and Enter do nothing while the job runs.
    m_pStartButton->hide();
}

PhoneInfo CJobDlg::Phone() const {
    if (!m_pPhoneInfo) {
        return {};
    }
    return m_pPhoneInfo->Snapshot();
}

bool CJobDlg::Refuse(const QString& text) {
    // The box does not block: open() returns at once and WA_DeleteOnClose frees the box when it
    // closes. A caller can therefore return Refuse's false straight from OnStartJob.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("KestrelFlasher"), text,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("jobRefusal"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

RecoveryPath CJobDlg::ChoosePath(RecoveryTask task, const PhoneInfo& phone) const {
    // The method is always Auto; the choice rests on the phone's shape, the task and the phone's
    // recorded evidence.
    return ChooseRecoveryPath(phone.shape, MethodRequest::Auto, task, EvidenceOfRecord(phone));
}

void CJobDlg::EnterRunning() {
    m_nState = dlgRunning;
    ShowRunning();
    update();
}

bool CJobDlg::LaunchJob(CRecoveryJob* job) {
    // Set before Start, so a started job deletes itself when it is done, and the QPointer
    // m_pJobThread then turns null.
    job->SetAutoDelete(true);
    QString error;
    QString chineseError;
    if (!job->Start(&error, &chineseError)) {
        if (UiSpeaksChinese()) {
            error = chineseError;
        }
        // A job that did not start is deleted here and its reason shown.
        delete job;
        ShowProblem(error);
        return Refuse(error);
    }
    m_pJobThread = job;
    m_bJobRunning = true;
    return true;
}

void CJobDlg::OnCommand() {
    // While a job runs the button is hidden, and so is its command.
    if (!m_pStartButton->isVisible()) {
        return;
    }
    // The button only shows in these states after a failure or a verdict. Pressing it drops the
    // verdict wait and goes back to idle; no job is stopped here.
    if (m_nState == dlgRunning || m_nState == dlgDone) {
        m_verdictWaiter.Stop();
        m_nState = dlgIdle;
        ShowIdle();
        update();
        return;
    }
    // Checked before m_bJobRunning, so with no phone the user is told why, even while an earlier
    // job has not reported its end.
    if (Phone().nState == phoneAbsent) {
        Refuse(tr("请先连接手机"));
        return;
    }
    if (m_bJobRunning) {
        return;
    }
    if (OnStartJob()) {
        EnterRunning();
    }
}

void CJobDlg::OnProgress(qintptr percent) {
    // A percentage becomes pixels: 50 gives 50 * 644 / 100 = 322.
    m_pProgressBar->SetPos(int(percent * kBarRange / 100));
    // Only the 100 percent report, with the job still alive, starts the wait; earlier reports only
    // move the bar.
    if (percent != 100 || !m_pJobThread) {
        return;
    }
    // Handed to recovery: the dialog stays running until recovery's verdict is in.
    m_verdictRequest = VerdictRequestOf(*m_pJobThread);
    ShowStatusText(tr("手机正在恢复模式中工作，完成后会自动重启。正在等待结果，请不要拔下手机……"));
    // Recovery gets kVerdictLimitSeconds. OnVerdict reads the copied m_verdictRequest, not the
    // job.
    m_verdictWaiter.Start(m_verdictRequest, kVerdictLimitSeconds,
                          [this](const RecoveryVerdict& verdict) { OnVerdict(verdict); });
}

void CJobDlg::ShowDone() {
    m_pStartButton->SetText(tr("完  成"));
    m_pStartButton->show();
    SetStepPicture(dlgDone);
    m_pStepBar->SetPos(kBarRange);
    m_nState = dlgDone;
}

void CJobDlg::OnVerdict(const RecoveryVerdict& verdict) {
    // A verdict that arrives after the user went back to idle is dropped.
    if (m_nState != dlgRunning) {
        return;
    }
    if (verdict.outcome == RecoveryVerdict::Succeeded) {
        ShowDone();
        ShowStatusText(SuccessText(m_verdictRequest, verdict));
        return;
    }
    m_pStartButton->SetText(tr("返  回"));
    m_pStartButton->show();
    QStringList text = RecoveryVerdictText(m_verdictRequest.task, verdict, UiSpeaksChinese());
    if (!text.isEmpty()) {
        text[0] = AsSentence(text[0]);
    }
    ShowStatusText(text.join(QLatin1Char('\n')));
}

void CJobDlg::OnStatus(JobStatus status) {
    // Only failure is handled here; the job's end comes as WM_JOB_ENDED.
    if (status != JobStatus::Failed) {
        return;
    }
    m_pStartButton->SetText(tr("返  回"));
    m_pStartButton->show();
    if (m_pJobThread) {
        ShowProblem(m_pJobThread->FailureReason(UiSpeaksChinese()));
    }
}

bool CJobDlg::event(QEvent* e) {
    if (!AppMessageEvent::Is(e)) {
        return QWidget::event(e);
    }
    auto* message = static_cast<AppMessageEvent*>(e);
    switch (message->message) {
        case WM_JOB_PROGRESS:
            OnProgress(message->lParam);
            break;
        case WM_FLASH_STATUS:
            OnStatus(JobStatusOf(message->wParam));
            break;
        case WM_JOB_ENDED:
            // Only this message clears the flag, and OnCommand will not start a new job until it
            // arrives.
            m_bJobRunning = false;
            break;
        default:
            OnAppMessage(*message);
            break;
    }
    // Every app message is marked handled, whatever OnAppMessage returns.
    message->result = 0;
    return true;
}

void CJobDlg::keyPressEvent(QKeyEvent* e) {
    // Enter presses the dialog's one button when it shows.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_pStartButton->isVisible()) {
        m_pStartButton->click();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CJobDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kPanelColour);
    PaintBackground(painter);
}

}  // namespace kf
