#include "pages/nonemobileview.h"

#include <QLabel>

#include "controls/bitmapresource.h"
#include "controls/theme.h"

namespace kf {

CNoneMobileView::CNoneMobileView(QWidget* parent)
    : CPageView(pageNoPhone, 162, parent), m_pPicture(new QLabel(this)), m_pHint(new QLabel(this)) {
    const QPixmap picture = LoadBitmapResource(136);
    m_pPicture->setObjectName(QString::number(kPictureId));
    m_pPicture->setPixmap(picture);
    m_pPicture->setGeometry(QRect(QPoint(180, 78), picture.deviceIndependentSize().toSize()));

    m_pHint->setObjectName(QString::number(kHintId));
    m_pHint->setGeometry(180, 372, 620, 96);
    m_pHint->setWordWrap(true);
    m_pHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pHint->setFont(UiFont(11));
    QPalette pal = m_pHint->palette();
    pal.setColor(QPalette::WindowText, kCaptionColour);
    m_pHint->setPalette(pal);
    m_pHint->hide();
}

QString CNoneMobileView::HintText(PhoneReadiness readiness) {
    switch (readiness) {
        case readinessUnauthorized:
            return QStringLiteral(
                "手机已连接，但还没有允许这台电脑调试。请解锁手机屏幕，在“允许USB调试吗？”的提示中"
                "勾选“始终允许使用这台计算机进行调试”，然后点“确定”。");
        case readinessNoPermissions:
            return QStringLiteral(
                "手机已连接，但当前用户没有权限访问它：系统缺少 adb 的 udev 规则。请安装 "
                "android-sdk-platform-tools-common 软件包（它提供 "
                "/lib/udev/rules.d/51-android.rules），然后拔下手机再重新插上。");
        case readinessOffline:
            return QStringLiteral(
                "手机已连接，但处于离线状态，正在等待它恢复。如果长时间没有变化，请解锁手机，"
                "或重新插拔USB线。");
        case readinessNoPhone:
            break;
    }
    return {};
}

void CNoneMobileView::SetReadiness(PhoneReadiness readiness) {
    const QString text = HintText(readiness);
    m_pHint->setText(text);
    m_pHint->setVisible(!text.isEmpty());
}

}  // namespace kf
