/*
 * Backup page built on CJobDlg. The constructor hands the base its control ids, its step pictures
 * and its start caption. The overridden hooks move and refill the single text label as the base
 * reports idle, running, failure or success. Starting asks for a recovery path for the connected
 * phone, then launches either a TWRP job or a script backup thread, and both report to this
 * window.
 */
#include "pages/backupmobiledlg.h"

#include <QLabel>

#include "controls/hoverbutton.h"
#include "controls/theme.h"
#include "devicelink/util.h"
#include "pages/staticlabel.h"
#include "platform/uilanguage.h"
#include "recovery/recoverypath.h"
#include "recovery/script/backuplist.h"
#include "recovery/script/backupthread.h"
#include "recovery/twrp/twrpjob.h"

namespace kf {

CBackupMobileDlg::CBackupMobileDlg(QWidget* parent)
    : CJobDlg({idStart, idPicture, idStepBar, idProgress, {141, 142, 143}, tr("立即备份")}, parent),
      m_pText(CreateStatic(this, idText, QRect(43, 105, 644, 90), kPanelColour)) {
    m_pText->setWordWrap(true);
    ShowIdle();
}

void CBackupMobileDlg::ShowIdle() {
    // The geometry is reset because ShowStatusText moves and enlarges the label. Returning to idle
    // after a result needs the original place.
    m_pText->setGeometry(43, 105, 644, 90);
    m_pText->setText(
        tr("备份功能将会把您现有的系统备份到SD/TF卡中，请确保您的存储卡容量充足。\n\n"
           "备份工程将耗时数分钟，期间手机会重启进入备份模式。\n\n"
           "完成后再回到开机状态。"));
    ShowIdleSteps();
}

void CBackupMobileDlg::ShowRunning() {
    m_pText->setGeometry(43, 105, 644, 25);
    m_pText->setText(tr("正在备份"));
    ShowRunningSteps();
}

bool CBackupMobileDlg::OnStartJob() {
    return StartBackup();
}

bool CBackupMobileDlg::StartBackup() {
    const PhoneInfo phone = Phone();
    // The session's path, or its refusal: never the script job on a phone it was not made for.
    const RecoveryPath path = ChoosePath(RecoveryTask::Backup, phone);
    // A refused path creates no job. The refusal text comes in the interface's language.
    if (!path.ok) {
        return Refuse(path.Text(UiSpeaksChinese()));
    }
    CRecoveryJob* job = nullptr;
    if (path.method == RecoveryMethod::Twrp) {
        // The TWRP job also needs the phone's shape and the script file that the path chose.
        auto* twrp = new CTwrpJob(RecoveryTask::Backup, this);
        twrp->SetShape(phone.shape);
        twrp->SetScriptFile(path.twrpScriptFile);
        job = twrp;
    } else {
        job = new CBackupThread(this);
    }
    job->SetNotifyWindow(this);
    job->SetPhoneInfo(phone);
    // The result of LaunchJob tells the base whether the job started.
    return LaunchJob(job);
}

void CBackupMobileDlg::ShowProblem(const QString& text) {
    if (m_nState == dlgIdle) {
        // A refused start keeps the explanation; the message box says why.
        return;
    }
    ShowStatusText(tr("备份失败：%1").arg(text));
}

void CBackupMobileDlg::ShowStatusText(const QString& text) {
    // The label moves lower and grows taller, so a multi-line failure or result text fits.
    m_pText->setGeometry(43, 160, 644, 200);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pText->setText(text);
}

QString CBackupMobileDlg::SuccessText(const VerdictRequest& request,
                                      const RecoveryVerdict& verdict) const {
    // Shows the file name taken from the request's subject and the backup's size as
    // FormatBackupSize writes it.
    return tr("备份完成：%1（%2）")
        .arg(FileNameFromPath(request.subject), FormatBackupSize(verdict.backupBytes));
}

}  // namespace kf
