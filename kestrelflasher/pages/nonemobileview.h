#pragma once

#include "pages/pageview.h"

class QLabel;

namespace kf {

// Shown while no phone is connected: a picture that tells the user how to connect one.
class CNoneMobileView : public CPageView {
    Q_OBJECT
public:
    static constexpr int kPictureId = 1008;

    explicit CNoneMobileView(QWidget* parent = nullptr);
    QLabel* Picture() const { return m_pPicture; }

private:
    QLabel* m_pPicture;
};

}  // namespace kf
