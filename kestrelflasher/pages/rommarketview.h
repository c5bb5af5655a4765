#pragma once

#include "pages/pageview.h"

namespace kf {

// The ROM market page.
class CRomMarketView : public CPageView {
    Q_OBJECT
public:
    explicit CRomMarketView(QWidget* parent = nullptr);
};

}  // namespace kf
