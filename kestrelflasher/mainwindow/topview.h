#pragma once

#include <QWidget>
#include <functional>

namespace kf {

class CHoverButton;
class CMiddleFrm;

// The navigation bar: a banner with the three page buttons and the minimise and close
// buttons. Its background is the handle by which the window is dragged.
class CTopView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 980;
    static constexpr int kHeight = 104;

    explicit CTopView(QWidget* parent = nullptr);

    // The page frame the buttons choose pages of; the button of the page it shows looks pressed.
    void SetMiddleFrm(CMiddleFrm* middleFrm);
    // Tells the phone button whether a phone is connected; without it the phone counts as
    // absent.
    void SetPhoneStateSource(std::function<int()> source) { m_phoneState = std::move(source); }

    CHoverButton* FlashButton() const { return m_btnFlash; }
    CHoverButton* PhoneButton() const { return m_btnPhone; }
    CHoverButton* MarketButton() const { return m_btnMarket; }
    CHoverButton* CloseButton() const { return m_btnClose; }
    CHoverButton* MinimizeButton() const { return m_btnMinimize; }

    void OnMarket();
    void OnPhone();
    void OnFlash();
    void OnMinimize();
    void OnClose();

protected:
    void MarkCurrentPage(int pageId);
    void paintEvent(QPaintEvent* event) override;

private:
    CHoverButton* m_btnFlash;
    CHoverButton* m_btnPhone;
    CHoverButton* m_btnMarket;
    CHoverButton* m_btnClose;
    CHoverButton* m_btnMinimize;
    CMiddleFrm* m_pMiddleFrm = nullptr;
    std::function<int()> m_phoneState;
};

}  // namespace kf
