/*
 * Runs the restore panel, which lists the backups the phone can restore, asks for confirmation and
 * then launches a TWRP job or a restore script thread. Listing runs on a worker thread. Each
 * refresh bumps a generation counter, and every answer carries its generation and serial, so
 * OnListed drops stale answers. There is at most one listing thread; a refresh made while one runs
 * sets m_bListAgain, and the listing runs again once the current answer arrives.
 */
#include "pages/restoremobiledlg.h"

#include <QMessageBox>
#include <QPushButton>

#include <QLabel>
#include <QPainter>

#include "controls/bitmapresource.h"
#include "controls/restorelistctrl.h"
#include "controls/theme.h"
#include "devicelink/util.h"
#include "pages/staticlabel.h"
#include "platform/appmessage.h"
#include "platform/uilanguage.h"
#include "platform/windowregistry.h"
#include "recovery/recoverypath.h"
#include "recovery/script/restorethread.h"
#include "recovery/twrp/twrpbackups.h"
#include "recovery/twrp/twrpjob.h"

namespace kf {

// The base class gets this panel's control ids, bitmap numbers and start-button text.
CRestoreMobileDlg::CRestoreMobileDlg(QWidget* parent)
    : CJobDlg({idStart, idPicture, idStepBar, idProgress, {144, 145, 149}, tr("立即还原")}, parent),
      m_pText(CreateStatic(this, idText, QRect(43, 105, 644, 75), kPanelColour)),
      m_pList(new CRestoreListCtrl(this)) {
    g_windowRegistry.Set(slotRestoreDlg, this);
    m_pText->hide();
    m_pList->setObjectName(QString::number(idList));
    m_pList->SetSmallImage(LoadBitmapResource(172));
    m_pList->setGeometry(44, 130, 640, 241);
    m_pList->SetColumns(tr("备份名称, 446; 大小, 177"));
    ShowIdle();
}

CRestoreMobileDlg::~CRestoreMobileDlg() {
    g_windowRegistry.Clear(slotRestoreDlg, this);
    // The stop flag is set before the join, so ReadRecoveryBackups can see it through its callback
    // while the destructor waits.
    m_bStopListing = true;
    if (m_listWorker.joinable()) {
        m_listWorker.join();
    }
}

void CRestoreMobileDlg::ShowIdle() {
    ShowIdleSteps();
    m_pText->hide();
    m_pList->show();
}

void CRestoreMobileDlg::ShowRunning() {
    m_pText->setGeometry(43, 105, 644, 75);
    m_pText->setText(tr("正在还原"));
    m_pText->show();
    ShowRunningSteps();
    m_pList->hide();
}

bool CRestoreMobileDlg::OnStartJob() {
    // Only the first selected backup is used.
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    if (selected.isEmpty()) {
        return Refuse(tr("请先选择一个备份"));
    }
    // The path is checked here so a refusal comes before the confirmation box; StartRestore checks
    // it again, because the phone may change while the box is open.
    const RecoveryPath path = ChoosePath(RecoveryTask::Restore, Phone());
    if (!path.ok) {
        return Refuse(path.Text(UiSpeaksChinese()));
    }
    // A restore overwrites what the phone holds now: asked first, started on "还原".
    const QString name = selected.first()->text(0);
    auto* box = new QMessageBox(
        QMessageBox::Warning, tr("确认还原"),
        tr("还原会用备份“%1”覆盖手机现有的系统和数据，手机上现在的联系人、短信和软件会被替换，"
           "无法找回（SD卡上的文件保留）。\n确定要还原吗？")
            .arg(name),
        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("confirmJob"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* start = box->addButton(tr("还原"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(tr("取消"), QMessageBox::RejectRole);
    // Cancel is both the default and the Escape button, so Enter or Esc never starts a restore.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, start, name] {
        // Starts only if "还原" was clicked and the panel is still idle when the box closes.
        if (box->clickedButton() == start && State() == dlgIdle && StartRestore(name)) {
            EnterRunning();
        }
    });
    box->open();
    // Always false here; the running state is entered from the box's handler, and only after
    // StartRestore succeeds.
    return false;
}

bool CRestoreMobileDlg::StartRestore(const QString& name) {
    const PhoneInfo phone = Phone();
    const RecoveryPath path = ChoosePath(RecoveryTask::Restore, phone);
    if (!path.ok) {
        return Refuse(path.Text(UiSpeaksChinese()));
    }
    CRecoveryJob* job = nullptr;
    // The TWRP job gets the shape, script file and backup name; any other method uses
    // CRestoreThread with just the name.
    if (path.method == RecoveryMethod::Twrp) {
        auto* twrp = new CTwrpJob(RecoveryTask::Restore, this);
        twrp->SetShape(phone.shape);
        twrp->SetScriptFile(path.twrpScriptFile);
        twrp->SetBackupName(name);
        job = twrp;
    } else {
        auto* script = new CRestoreThread(this);
        script->SetBackupName(name);
        job = script;
    }
    job->SetNotifyWindow(this);
    job->SetPhoneInfo(phone);
    return LaunchJob(job);
}

void CRestoreMobileDlg::ShowProblem(const QString& text) {
    // Problems reported while the panel is idle are ignored.
    if (m_nState == dlgIdle) {
        return;
    }
    ShowStatusText(tr("还原失败：%1").arg(text));
}

void CRestoreMobileDlg::ShowStatusText(const QString& text) {
    // Lower and taller than the running caption, to fit longer text.
    m_pText->setGeometry(43, 160, 644, 200);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pText->setText(text);
    m_pText->show();
}

QString CRestoreMobileDlg::SuccessText(const VerdictRequest& request,
                                       const RecoveryVerdict&) const {
    return tr("还原完成：%1").arg(FileNameFromPath(request.subject));
}

bool CRestoreMobileDlg::OnAppMessage(const AppMessageEvent& message) {
    // A phone arriving or leaving lists the backups again; true marks the message as handled.
    if (message.message == WM_PHONE_CONNECTED || message.message == WM_PHONE_ABSENT) {
        RefreshBackupList();
        return true;
    }
    return false;
}

void CRestoreMobileDlg::PaintBackground(QPainter& painter) {
    // The list frame is drawn only while idle, when the list is shown.
    if (m_nState == dlgIdle) {
        const QPixmap frame = LoadBitmapResource(173);
        painter.drawPixmap(QRect(QPoint(43, 100), frame.deviceIndependentSize().toSize()), frame);
    }
}

void CRestoreMobileDlg::RefreshBackupList() {
    m_pList->ClearAll();
    // Bumped even when no phone is present. For example, if generation 3 is running and a refresh
    // makes it 4, the answer tagged 3 is not shown.
    ++m_nListGeneration;
    const PhoneInfo phone = Phone();
    if (phone.nState == phoneAbsent) {
        return;
    }
    if (IsListing()) {
        // One phone query at a time: the running one's answer is dropped, then this one runs.
        m_bListAgain = true;
        return;
    }
    StartListingFor(phone);
}

void CRestoreMobileDlg::StartListingFor(const PhoneInfo& phone) {
    // Only backups the chosen path can restore; a path that cannot restore lists none.
    const RecoveryPath path = ChoosePath(RecoveryTask::Restore, phone);
    if (!path.ok) {
        return;
    }
    // The serial is trimmed, the same way OnListed trims the phone's serial before comparing.
    StartListing(phone.strSerial.trimmed(), path.method == RecoveryMethod::Twrp, m_nListGeneration);
}

void CRestoreMobileDlg::StartListing(const QString& serial, bool twrp, quint64 generation) {
    m_listWorker = std::thread([this, serial, twrp, generation] {
        const BackupListing listing =
            ReadRecoveryBackups(serial, twrp, [this] { return m_bStopListing.load(); });
        // The destructor joins this thread first, so the dialog is still here; the call is
        // dropped with it if the dialog goes before it runs.
        QMetaObject::invokeMethod(
            this, [this, generation, serial, listing] { OnListed(generation, serial, listing); },
            Qt::QueuedConnection);
    });
}

void CRestoreMobileDlg::OnListed(quint64 generation, const QString& serial,
                                 const BackupListing& listing) {
    // Joined on the GUI thread; the worker has reached its last step by queuing this call, so the
    // join is short.
    if (m_listWorker.joinable()) {
        m_listWorker.join();
    }
    const PhoneInfo phone = Phone();
    // The answer is shown only if no refresh came since it started, the phone is still connected
    // and its serial still matches.
    const bool current = generation == m_nListGeneration && phone.nState == phoneConnected &&
                         phone.strSerial.trimmed() == serial;
    if (current) {
        m_pList->ClearAll();
        for (const BackupEntry& entry : listing.entries) {
            const QString name = entry.strName.trimmed();
            if (name.isEmpty()) {
                continue;
            }
            // Inserted at row 0, so each entry goes above the one before it and the list ends up
            // in reverse order of the listing.
            m_pList->InsertItem(0, name);
            m_pList->SetItemText(0, 1, FormatBackupSize(entry.nBytes));
        }
        ++m_nListingsShown;
    }
    // A refresh that arrived during the listing runs now with the current phone, but only if the
    // phone is still connected.
    if (m_bListAgain) {
        m_bListAgain = false;
        if (phone.nState == phoneConnected) {
            StartListingFor(phone);
        }
    }
}

}  // namespace kf
