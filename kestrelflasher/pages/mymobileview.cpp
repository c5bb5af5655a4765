#include "pages/mymobileview.h"

namespace kf {

CMyMobileView::CMyMobileView(QWidget* parent) : CPageView(pagePhone, 162, parent) {}

void CMyMobileView::ShowDetails() {}

void CMyMobileView::RefreshDetails() {}

}  // namespace kf
