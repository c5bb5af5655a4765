#pragma once

#include "pages/pageview.h"

namespace kf {

// The flash wizard page.
class CBrushRomView : public CPageView {
    Q_OBJECT
public:
    explicit CBrushRomView(QWidget* parent = nullptr);
};

}  // namespace kf
