#include "pages/brushromview.h"

namespace kf {

CBrushRomView::CBrushRomView(QWidget* parent) : CPageView(pageFlash, 162, parent) {}

}  // namespace kf
