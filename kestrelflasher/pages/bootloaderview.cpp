/*
 * A page for a phone in bootloader mode. It shows the phone's fields and offers buttons to boot or
 * install a recovery image and to reboot to the system, to recovery or to the bootloader. Each
 * action runs on one worker thread through RunWorker, which marks the page busy. The worker
 * returns a text whose first character is a flag: "!" means failure, any other character success,
 * and the rest becomes the status line. While busy, SetPhone and PhoneLeft are ignored so the
 * running action keeps its phone. chooseImage and confirm are replaceable function members that
 * default to dialogs.
 */
#include "pages/bootloaderview.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>

#include "controls/bitmapresource.h"
#include "controls/hoverbutton.h"
#include "controls/theme.h"
#include "platform/uilanguage.h"

namespace kf {
namespace {

constexpr int kButtonImage = 140;  // the wizard's caption button, stretched to the caption

CHoverButton* MakeButton(QWidget* parent, int id, const QString& caption, int width, QPoint at) {
    auto* button = new CHoverButton(parent);
    // The id as text is the object name that Button() later finds.
    button->setObjectName(QString::number(id));
    const QPixmap image = LoadBitmapResource(kButtonImage);
    // Stretches the picture to the requested width but keeps its height. Multiplying by the pixel
    // ratio keeps the logical width equal to width on high-density screens.
    button->SetImage(image.scaled(QSize(width, image.height()) * image.devicePixelRatio(),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    button->SetText(caption);
    button->CentreText(10);
    button->SetTextColor(kCaptionColour);
    button->move(at);
    return button;
}

QLabel* MakeLabel(QWidget* parent, int id, const QRect& place, qreal points) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::number(id));
    label->setGeometry(place);
    label->setFont(UiFont(points));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Lets the user select and copy values such as the serial.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kCaptionColour);
    label->setPalette(pal);
    return label;
}

}  // namespace

CBootloaderView::CBootloaderView(QWidget* parent)
    : CPageView(pageBootloader, 162, parent),
      m_pTitle(MakeLabel(this, idTitle, QRect(60, 30, 860, 40), 18)),
      m_pFields(MakeLabel(this, idFields, QRect(60, 84, 520, 200), 11)),
      m_pStatus(MakeLabel(this, idStatus, QRect(60, 380, 860, 70), 11)),
      m_pProgress(new QProgressBar(this)) {
    m_pTitle->setText(tr("手机处于Bootloader模式"));
    m_pProgress->setObjectName(QString::number(idProgress));
    m_pProgress->setGeometry(60, 350, 860, 16);
    m_pProgress->setTextVisible(false);
    // The bar stays hidden until an action runs.
    m_pProgress->hide();

    const struct {
        int id;
        QString caption;
        int width;
        QPoint at;
    } buttons[] = {
        {idBootImage, tr("临时启动恢复镜像…"), 190, {620, 90}},
        {idInstallImage, tr("安装恢复镜像…"), 190, {620, 140}},
        {idRebootSystem, tr("重启到系统"), 150, {60, 290}},
        {idRebootRecovery, tr("重启到恢复模式"), 150, {230, 290}},
        {idRebootBootloader, tr("重启到Bootloader"), 170, {400, 290}},
    };
    for (const auto& b : buttons) {
        CHoverButton* button = MakeButton(this, b.id, b.caption, b.width, b.at);
        // The id is captured by value for each button. The default branch handles
        // idRebootBootloader.
        connect(button, &CHoverButton::clicked, this, [this, id = b.id] {
            switch (id) {
                case idBootImage:
                    StartImageAction(BootloaderAction::BootRecovery);
                    break;
                case idInstallImage:
                    StartImageAction(BootloaderAction::InstallRecovery);
                    break;
                case idRebootSystem:
                    StartReboot(QString());
                    break;
                case idRebootRecovery:
                    StartReboot(QStringLiteral("recovery"));
                    break;
                default:
                    StartReboot(QStringLiteral("bootloader"));
                    break;
            }
        });
    }
    // Default chooser and question dialogs. Either can be replaced, and an empty function makes
    // the matching action do nothing.
    chooseImage = [this] {
        return QFileDialog::getOpenFileName(this, tr("选择恢复镜像"), QString(),
                                            tr("启动镜像 (*.img);;所有文件 (*)"));
    };
    confirm = [this](const QString& question) {
        return QMessageBox::question(this, tr("安装恢复镜像"), question) == QMessageBox::Yes;
    };
    // With no phone yet, every action button starts disabled until SetPhone.
    SetBusy(false);
}

CBootloaderView::~CBootloaderView() {
    // The flag is set first so a worker that finishes now posts nothing back. The recovery waits
    // poll m_stop, so stopping ends them early. The join is needed because the worker uses this
    // object.
    m_closing = true;
    m_stop.Stop();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

CHoverButton* CBootloaderView::Button(int id) const {
    // Direct children only, where MakeButton put the buttons.
    return findChild<CHoverButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

QString CBootloaderView::StatusText() const {
    return m_pStatus->text();
}

QString CBootloaderView::FieldsText(const BootloaderInfo& phone) {
    // unlocked is optional: no value shows as unknown, otherwise as unlocked or locked.
    const QString lock = !phone.unlocked   ? tr("未知")
                         : *phone.unlocked ? tr("已解锁")
                                           : tr("已锁定");
    const QString slot = phone.AB()
                             ? tr("%1（共%2个槽位）").arg(phone.currentSlot).arg(phone.slotCount)
                             : tr("无（不是A/B分区的手机）");
    const QString recovery = phone.recoveryPartition ? tr("有") : tr("无（恢复模式在boot分区中）");
    const QList<std::pair<QString, QString>> rows{
        {tr("产品"), phone.product},
        {tr("序列号"), phone.serialno.isEmpty() ? phone.serial : phone.serialno},
        {tr("连接"), phone.serial},
        {tr("Bootloader"), lock},
        {tr("当前槽位"), slot},
        {tr("Bootloader版本"), phone.bootloaderVersion},
        {tr("Recovery分区"), recovery},
    };
    QStringList lines;
    for (const auto& [name, value] : rows) {
        // Any empty value is shown as unknown rather than left blank.
        lines << name + tr("：") + (value.isEmpty() ? tr("未知") : value);
    }
    return lines.join(QLatin1Char('\n'));
}

void CBootloaderView::SetPhone(const BootloaderInfo& phone) {
    if (m_busy) {
        return;  // the running action's phone stays the page's
    }
    m_phone = phone;
    m_pFields->setText(FieldsText(phone));
    // After an action or refusal, m_hasOutcome keeps its result on screen when the phone is
    // reported again. Only before any outcome does the page show the locked or unlocked advice.
    if (!m_hasOutcome) {
        SetStatus(phone.unlocked.value_or(false)
                      ? tr("选择一个恢复镜像（例如TWRP）临时启动，手机自己的恢复模式保持不变。")
                      : tr("Bootloader已锁定：不能启动或刷入镜像。解锁会清除手机上的全部数据，"
                           "需按厂商的步骤在手机上确认；本程序不会替您解锁。"),
                  false);
    }
    // Recomputes the buttons for the new phone.
    SetBusy(false);
}

void CBootloaderView::PhoneLeft() {
    if (m_busy) {
        return;
    }
    // The status line is kept, so the last outcome stays visible after the phone goes.
    m_phone.reset();
    SetBusy(false);
}

void CBootloaderView::SetStatus(const QString& text, bool error) {
    m_pStatus->setText(AsSentence(text));
    QPalette pal = m_pStatus->palette();
    // Errors are shown in red, everything else in the caption colour.
    pal.setColor(QPalette::WindowText, error ? QColor(200, 30, 30) : kCaptionColour);
    m_pStatus->setPalette(pal);
}

void CBootloaderView::SetBusy(bool busy) {
    m_busy = busy;
    m_pProgress->setVisible(busy);
    // A range of 0 to 0 turns QProgressBar into an endless busy indicator. 0 to 1 returns it to a
    // normal bar.
    m_pProgress->setRange(0, busy ? 0 : 1);  // no count of bytes from the client: a busy bar
    const bool usable = !busy && m_phone.has_value();
    const auto enable = [this](int id, bool on) {
        CHoverButton* button = Button(id);
        button->setEnabled(on);
        // The picture button has no look of its own for "not now".
        auto* faded = on ? nullptr : new QGraphicsOpacityEffect(button);
        if (faded) {
            faded->setOpacity(0.4);
        }
        button->setGraphicsEffect(faded);
    };
    for (int id : {idBootImage, idRebootSystem, idRebootRecovery, idRebootBootloader}) {
        enable(id, usable);
    }
    // A/B phones keep their recovery in boot: only booting is offered there.
    enable(idInstallImage, usable && m_phone->recoveryPartition);
    Button(idInstallImage)
        ->setToolTip(m_phone && !m_phone->recoveryPartition
                         ? tr("这部手机没有recovery分区，请使用“临时启动恢复镜像”")
                         : QString());
}

void CBootloaderView::RunWorker(bool leaves, std::function<QString()> work) {
    if (m_worker.joinable()) {
        m_worker.join();  // the last one has reported, so it has ended
    }
    SetBusy(true);
    // Set before the work starts, so a SetPhone during or after the action does not overwrite its
    // outcome.
    m_hasOutcome = true;
    // The QPointer lets the queued result see whether the page was deleted in the meantime.
    QPointer<CBootloaderView> self(this);
    m_worker = std::thread([this, self, leaves, work = std::move(work)] {
        ScopedProcessStop obey(m_stop);
        const QString text = work();
        // When closing, the result is dropped instead of being posted to a page that is being
        // destroyed.
        if (m_closing) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [self, text, leaves] {
                if (!self) {
                    return;
                }
                // For example "!失败：x" shows "失败：x" in red, and " 完成" shows "完成" in the normal
                // colour.
                const bool failed = text.startsWith(QLatin1Char('!'));
                // A successful action that leaves bootloader mode forgets the phone. PhoneLeft
                // cannot do that while the page is busy, so it happens here, and the buttons stay
                // disabled.
                if (leaves && !failed) {
                    self->m_phone.reset();
                }
                self->SetBusy(false);
                self->SetStatus(text.mid(1), failed);
            },
            Qt::QueuedConnection);
    });
}

void CBootloaderView::StartImageAction(BootloaderAction action) {
    if (!m_phone || m_busy) {
        return;
    }
    const QString image = chooseImage ? chooseImage() : QString();
    if (image.isEmpty()) {
        return;
    }
    // A copy, so the worker uses the phone as it was when the action started.
    const BootloaderInfo phone = *m_phone;
    // Every check before a byte goes out; a refusal says why and sends nothing.
    const BootloaderCheck check = CheckBootloaderAction(phone, image, action);
    if (!check.Ok()) {
        m_hasOutcome = true;
        SetStatus(tr("不能继续：%1").arg(check.Text(UiSpeaksChinese())), true);
        return;
    }
    const bool install = action == BootloaderAction::InstallRecovery;
    // Only installing asks for confirmation, because it replaces the phone's recovery. Booting an
    // image goes ahead without asking.
    if (install &&
        !(confirm && confirm(tr("将把 %1 写入手机的recovery分区，替换手机原有的恢复模式，"
                                "然后重启进入它。继续吗？")
                                 .arg(QFileInfo(image).fileName())))) {
        return;
    }
    SetStatus(tr("正在发送 %1（%2 KB）…")
                  .arg(QFileInfo(image).fileName())
                  .arg((QFileInfo(image).size() + 1023) / 1024),
              false);
    RunWorker(true, [this, phone, image, action] {
        const FastbootRun run = RunBootloaderAction(phone, image, action);
        if (!run.Ok()) {
            return QStringLiteral("!") + tr("失败：%1").arg(run.Failure(UiSpeaksChinese()));
        }
        // An intermediate status is posted from the worker thread through the event queue, after
        // the image is accepted and before the wait.
        QMetaObject::invokeMethod(
            this, [this] { SetStatus(tr("镜像已启动，正在等待手机进入恢复模式…"), false); },
            Qt::QueuedConnection);
        // adb is asked for the phone's own serial number when there is one, the same choice the
        // fields make.
        const QString adbSerial = phone.serialno.isEmpty() ? phone.serial : phone.serialno;
        const RecoveryCame came =
            AwaitRecovery(adbSerial, kRecoveryAwaitLimit, [this] { return m_stop.Stopped(); });
        // Only NotBack counts as failure. Every other arrival outcome gets the success flag.
        return (came == RecoveryCame::NotBack ? QStringLiteral("!") : QStringLiteral(" ")) +
               RecoveryCameText(came, UiSpeaksChinese());
    });
}

void CBootloaderView::StartReboot(const QString& target) {
    if (!m_phone || m_busy) {
        return;
    }
    const BootloaderInfo phone = *m_phone;
    SetStatus(RebootTargetText(target, UiSpeaksChinese()) + tr("…"), false);
    // Every target except the bootloader takes the phone out of this mode. Rebooting into the
    // bootloader keeps the phone, so the buttons stay usable.
    RunWorker(target != QLatin1String("bootloader"), [this, phone, target] {
        const FastbootRun run = FastbootReboot(phone.serial, target);
        if (!run.Ok()) {
            return QStringLiteral("!") + tr("失败：%1").arg(run.Failure(UiSpeaksChinese()));
        }
        // Only a reboot to recovery waits for the phone to appear in recovery. The system and
        // bootloader targets report done as soon as the reboot command succeeds.
        if (target != QLatin1String("recovery")) {
            return QStringLiteral(" ") + RebootTargetText(target, UiSpeaksChinese()) + tr("：完成");
        }
        const QString adbSerial = phone.serialno.isEmpty() ? phone.serial : phone.serialno;
        const RecoveryCame came =
            AwaitRecovery(adbSerial, kRecoveryAwaitLimit, [this] { return m_stop.Stopped(); });
        return (came == RecoveryCame::NotBack ? QStringLiteral("!") : QStringLiteral(" ")) +
               RecoveryCameText(came, UiSpeaksChinese());
    });
}

}  // namespace kf
