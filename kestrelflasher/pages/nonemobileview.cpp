/*
 * Fills the no-phone page with a picture and a hint label. SetReadiness picks the hint for the
 * phone's state and hides the label when there is none. It redraws the picture only when the state
 * changes. For any state except readinessNoPhone, the picture's SVG source has its wording
 * replaced so that it reads as attached but not ready, with the headline coming from Headline.
 */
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
    // The label takes the picture's device-independent size, so a high-DPI bitmap is shown at its
    // logical size.
    m_pPicture->setGeometry(QRect(QPoint(180, 78), picture.deviceIndependentSize().toSize()));

    m_pHint->setObjectName(QString::number(kHintId));
    m_pHint->setGeometry(180, 372, 620, 96);
    m_pHint->setWordWrap(true);
    m_pHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Selectable so that text such as the package name in the permissions hint can be copied.
    m_pHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pHint->setFont(UiFont(11));
    QPalette pal = m_pHint->palette();
    pal.setColor(QPalette::WindowText, kCaptionColour);
    m_pHint->setPalette(pal);
    // Hidden until SetReadiness supplies a non-empty hint.
    m_pHint->hide();
}

// Returns an empty string for readinessNoPhone, which tells SetReadiness to hide the label.
QString CNoneMobileView::HintText(PhoneReadiness readiness) {
    switch (readiness) {
        case readinessUnauthorized:
            return tr(
                "手机已连接，但还没有允许这台电脑调试。请解锁手机屏幕，在“允许USB调试吗？”的提示中"
                "勾选“始终允许使用这台计算机进行调试”，然后点“确定”。");
        case readinessNoPermissions:
            return tr(
                "手机已连接，但当前用户没有权限访问它：系统缺少 adb 的 udev 规则。请安装 "
                "android-sdk-platform-tools-common 软件包（它提供 "
                "/lib/udev/rules.d/51-android.rules），然后拔下手机再重新插上。");
        case readinessOffline:
            return tr(
                "手机已连接，但处于离线状态，正在等待它恢复。如果长时间没有变化，请解锁手机，"
                "或重新插拔USB线。");
        case readinessRecovery:
            return tr(
                "手机已连接，但处于恢复模式。恢复模式下的操作请在手机上完成；需要查看手机信息或"
                "刷机时，请在恢复模式中选择重启进入系统。");
        case readinessSideload:
            return tr(
                "手机已连接，正在恢复模式中等待侧载刷机包。完成或取消侧载后，请让手机重启进入"
                "系统。");
        case readinessRescue:
            return tr("手机已连接，但处于救援模式。请在手机上选择重启进入系统。");
        case readinessBootloader:
            return tr(
                "手机已连接，但处于引导模式（Bootloader）。请在手机上选择启动系统（Start）。");
        case readinessSeveral:
            return tr("连接了多部手机，请只保留一部。本程序一次只操作一部手机，请拔下其余的手机。");
        case readinessNoPhone:
            break;
    }
    return {};
}

QString CNoneMobileView::Headline(PhoneReadiness readiness) {
    switch (readiness) {
        case readinessNoPhone:
            // QT_TRANSLATE_NOOP only marks the text for the "Artwork" context, so the untranslated
            // text is returned.
            return QStringLiteral(QT_TRANSLATE_NOOP("Artwork", "未检测到手机"));
        case readinessSeveral:
            return QStringLiteral(QT_TRANSLATE_NOOP("Artwork", "连接了多部手机"));
        default:
            return QStringLiteral(QT_TRANSLATE_NOOP("Artwork", "手机已连接"));
    }
}

namespace {

// The picture with its texts made to agree with the phone's state: a phone that is attached
// but not ready must not read "not detected".
QPixmap PictureFor(PhoneReadiness readiness, qreal ratio) {
    // A missing phone gets the stock picture unchanged.
    if (readiness == readinessNoPhone) {
        return LoadBitmapResource(136, ratio);
    }
    QString svg = ArtworkSource(136);
    // The picture's own words for a phone that is there but not ready; translated as it is drawn.
    svg.replace(QStringLiteral(">未检测到手机<"),
                QLatin1Char('>') + CNoneMobileView::Headline(readiness) + QLatin1Char('<'));
    svg.replace(QStringLiteral(">请用USB数据线将手机连接到电脑，<"),
                QStringLiteral(">" QT_TRANSLATE_NOOP("Artwork", "但现在还不能使用，") "<"));
    svg.replace(QStringLiteral(">并在手机的“开发者选项”中打开USB调试。<"),
                QStringLiteral(">" QT_TRANSLATE_NOOP("Artwork", "请按下方的提示操作。") "<"));
    svg.replace(QStringLiteral(">连接后将自动识别手机<"),
                QStringLiteral(">" QT_TRANSLATE_NOOP("Artwork", "就绪后将自动识别手机") "<"));
    return QPixmap::fromImage(RenderArtwork(svg, ratio));
}

}  // namespace

void CNoneMobileView::SetReadiness(PhoneReadiness readiness) {
    const QString text = HintText(readiness);
    m_pHint->setText(text);
    m_pHint->setVisible(!text.isEmpty());
    // The picture is re-rendered only on a change of state. m_readiness starts at
    // readinessNoPhone, which matches the stock picture the constructor loads. Rendering uses the
    // widget's current devicePixelRatioF.
    if (readiness != m_readiness) {
        m_readiness = readiness;
        m_pPicture->setPixmap(PictureFor(readiness, devicePixelRatioF()));
    }
}

}  // namespace kf
