#pragma once

#include "devicelink/util.h"
#include "pages/pageview.h"

class QLabel;

namespace kf {

// Shown while no phone is connected: a picture that tells the user how to connect one, and
// below it what to do when a phone is attached but not ready.
class CNoneMobileView : public CPageView {
    Q_OBJECT
public:
    static constexpr int kPictureId = 1008;
    static constexpr int kHintId = 1009;

    explicit CNoneMobileView(QWidget* parent = nullptr);
    QLabel* Picture() const { return m_pPicture; }
    QLabel* Hint() const { return m_pHint; }

    // Shows the advice for a phone in this state; none for a phone that is simply missing.
    void SetReadiness(PhoneReadiness readiness);
    static QString HintText(PhoneReadiness readiness);
    // The picture's headline for that state.
    static QString Headline(PhoneReadiness readiness);

private:
    PhoneReadiness m_readiness = readinessNoPhone;
    QLabel* m_pPicture;
    QLabel* m_pHint;
};

}  // namespace kf
