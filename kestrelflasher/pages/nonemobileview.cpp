#include "pages/nonemobileview.h"

#include <QLabel>

#include "controls/bitmapresource.h"

namespace kf {

CNoneMobileView::CNoneMobileView(QWidget* parent)
    : CPageView(pageNoPhone, 162, parent), m_pPicture(new QLabel(this)) {
    const QPixmap picture = LoadBitmapResource(136);
    m_pPicture->setObjectName(QString::number(kPictureId));
    m_pPicture->setPixmap(picture);
    m_pPicture->setGeometry(QRect(QPoint(180, 78), picture.deviceIndependentSize().toSize()));
}

}  // namespace kf
