#pragma once

#include "pages/pageview.h"

namespace kf {

// The phone page: details, backup and restore panels of the current phone.
class CMyMobileView : public CPageView {
    Q_OBJECT
public:
    explicit CMyMobileView(QWidget* parent = nullptr);

    // Brings the details panel to the front (what the page's details button does).
    virtual void ShowDetails();
    // Refreshes the details panel's texts from the phone record.
    virtual void RefreshDetails();
};

}  // namespace kf
