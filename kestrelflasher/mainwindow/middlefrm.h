#pragma once

#include <QWidget>

namespace kf {

class CPageView;
class CNoneMobileView;
class CMyMobileView;
class CDownloadView;
class CRomMarketView;
class CBrushRomView;
class CBootloaderView;

// The page frame: owns the five pages and shows one at a time. It follows phones coming and
// going between the no-phone page and the phone page.
class CMiddleFrm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 980;
    static constexpr int kHeight = 520;

    explicit CMiddleFrm(QWidget* parent = nullptr);

    // Shows the page with that id and hides the one shown so far; other ids change nothing.
    void ShowPage(int pageId);
    int CurrentPage() const { return m_nCurPage; }
    CPageView* Page(int pageId) const;

    CNoneMobileView* NoneMobileView() const { return m_pNoneMobileView; }
    CMyMobileView* MyMobileView() const { return m_pMyMobileView; }
    CDownloadView* DownloadView() const { return m_pDownloadView; }
    CRomMarketView* RomMarketView() const { return m_pRomMarketView; }
    CBrushRomView* BrushRomView() const { return m_pBrushRomView; }
    CBootloaderView* BootloaderView() const { return m_pBootloaderView; }

signals:
    // Another page is shown now.
    void pageShown(int pageId);

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnPhoneConnected();
    void OnPhoneAbsent();
    // The phone page's backup or restore panel runs its job or waits for the phone's return.
    bool PanelAwaitsPhone() const;

    CNoneMobileView* m_pNoneMobileView = nullptr;
    CMyMobileView* m_pMyMobileView = nullptr;
    CDownloadView* m_pDownloadView = nullptr;
    CRomMarketView* m_pRomMarketView = nullptr;
    CBrushRomView* m_pBrushRomView = nullptr;
    CBootloaderView* m_pBootloaderView = nullptr;
    int m_nCurPage = 0;
};

}  // namespace kf
