#pragma once

#include <QMessageBox>
#include <QPointer>

#include "market/html_host_handlers.h"
#include "market/marketbridge.h"
#include "pages/pageview.h"

namespace kf {

class CHtmlCtrl;

// The ROM market page: the market's web page in a browser over the whole page. The page asks
// for downloads (1001), flashes (1002) and pauses (1003); every download's state goes back to
// the page's "downSoft". The offline page lists the packages at hand, opens a local package
// (1004) and reconnects (1005). It owns the downloads store and receives the download job's
// messages (slot 0).
class CRomMarketView : public CPageView, public CHtml_Host_Handlers {
    Q_OBJECT
public:
    static constexpr int kPlaceholderId = 1029;

    explicit CRomMarketView(QWidget* parent = nullptr);
    ~CRomMarketView() override;

    CHtmlCtrl* Browser() const { return m_pBrowser; }
    // Makes the browser and opens the market, once (at construction unless browsers wait for
    // the window).
    void CreateBrowser();
    CMarketBridge& Bridge() { return m_bridge; }

    // Loads the market's first page again (F5, "ROM市场" after an error): a reload of a
    // market page, the market itself from the offline page.
    void ReloadMarket();
    // Whether the browser shows the offline page now.
    bool ShowsOfflinePage() const;
    // The note that says why "刷机" did nothing, while it is open.
    QMessageBox* FlashRefusalNote() const { return m_pRefusal; }

    void OnAppCommand(int number, const QString& text) override;
    void OnPageComplete(const QString& url) override;
    void OnPageNavigateError(const QString& url, const QString& frameName, int statusCode,
                             bool* cancel) override;

protected:
    bool event(QEvent* e) override;

private:
    void OnCreate();
    void OnInitialUpdate();
    void OpenLocalPackage();
    void TellWhyNoFlash(FlashRefusal why);

    CMarketBridge m_bridge;
    QPointer<QMessageBox> m_pRefusal;
    CHtmlCtrl* m_pBrowser = nullptr;
    QWidget* m_pPlaceholder = nullptr;
};

}  // namespace kf
