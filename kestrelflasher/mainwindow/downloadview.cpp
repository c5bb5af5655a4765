/*
 * Places the downloads page's two borderless lists at fixed pixel rectangles: a left list 255 wide
 * and a right list 719 wide, meeting at x 258.
 */
#include "mainwindow/downloadview.h"

#include <QListWidget>

namespace kf {

CDownloadView::CDownloadView(QWidget* parent)
    : CPageView(pageDownloads, 138, parent),
      m_pList1033(new QListWidget(this)),
      m_pList1032(new QListWidget(this)) {
    for (QListWidget* list : {m_pList1033, m_pList1032}) {
        list->setViewMode(QListView::ListMode);
        list->setFrameShape(QFrame::NoFrame);
    }
    // The numeric ids become object names, so lookups by name find them.
    m_pList1033->setObjectName(QStringLiteral("1033"));
    m_pList1032->setObjectName(QStringLiteral("1032"));
    m_pList1033->setGeometry(3, 0, 255, 520);
    m_pList1032->setGeometry(258, 0, 719, 520);
}

}  // namespace kf
