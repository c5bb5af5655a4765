#include "pages/rommarketview.h"

namespace kf {

CRomMarketView::CRomMarketView(QWidget* parent) : CPageView(pageMarket, 162, parent) {}

}  // namespace kf
