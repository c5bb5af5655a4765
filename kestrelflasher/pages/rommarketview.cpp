/*
 * Hosts the ROM market page: a browser laid over a placeholder label, with page commands, load
 * completions, load errors and application messages all handed to the market bridge. The bridge
 * reaches back into the page only through the callbacks given at construction: the browser's
 * script, the phone's state, the flash page, the local-package picker, navigation and the refusal
 * note. The view holds the registry's market slot from creation until destruction.
 */
#include "pages/rommarketview.h"

#include <QLabel>
#include <QMessageBox>
#include <QUrl>
#include <QUrlQuery>

#include "controls/windownote.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
#include "market/htmlctrl.h"
#include "market/pagecommandorigin.h"
#include "pages/brushromview.h"
#include "platform/appmessage.h"
#include "platform/windowregistry.h"

namespace kf {

// The callbacks that touch the browser check m_pBrowser first, since it may not exist yet or may
// have failed to be made; such calls are dropped. OnCreate runs before OnInitialUpdate, so the
// browser and the registry slot are in place when the bridge opens.
CRomMarketView::CRomMarketView(QWidget* parent)
    : CPageView(pageMarket, 162, parent),
      m_bridge(CMarketBridge::Host{
          [this](const QString& report) {
              if (m_pBrowser) {
                  m_pBrowser->Script().CallScript(QStringLiteral("downSoft"), {report});
              }
          },
          [] {
              // Flashing counts as possible only when a main frame exists and its phone snapshot
              // reports phoneConnected.
              CMainFrame* frame = CMainFrame::Instance();
              return frame && frame->GetPhoneInfo().Snapshot().nState == phoneConnected;
          },
          [this] {
              // The page switch happens only when the view sits in a CMiddleFrm; otherwise nothing
              // happens.
              if (auto* frame = qobject_cast<CMiddleFrm*>(parentWidget())) {
                  frame->ShowPage(pageFlash);
              }
          },
          [this](const QString& name, const QStringList& args) {
              if (m_pBrowser) {
                  m_pBrowser->Script().CallScript(name, args);
              }
          },
          [this] { OpenLocalPackage(); },
          [this](const QString& url) {
              if (m_pBrowser) {
                  m_pBrowser->Navigate(url);
              }
          },
          [this](FlashRefusal why) { TellWhyNoFlash(why); }}) {
    OnCreate();
    OnInitialUpdate();
}

CRomMarketView::~CRomMarketView() {
    // The download job may still report while the store shuts down: not to a page that is going.
    g_windowRegistry.Clear(slotMarket, this);
}

void CRomMarketView::OnCreate() {
    auto* placeholder = new QLabel(this);
    placeholder->setGeometry(3, 0, 977 - 3, 520 - 0);
    placeholder->setObjectName(QString::number(kPlaceholderId));
    m_pPlaceholder = placeholder;
    if (!BrowsersWaitForWindow()) {
        CreateBrowser();
    }
    g_windowRegistry.Set(slotMarket, this);
}

void CRomMarketView::CreateBrowser() {
    // Runs at most once: after the first call the placeholder is cleared, so even a failed
    // creation is not retried.
    if (m_pBrowser || !m_pPlaceholder) {
        return;
    }
    m_pBrowser = new CHtmlCtrl(this);
    // A browser that cannot be put over the placeholder is deleted, and the page stays without
    // one.
    if (!m_pBrowser->CreateOverPlaceholder(kPlaceholderId, m_pPlaceholder, this, this)) {
        delete m_pBrowser;
        m_pBrowser = nullptr;
    } else {
        m_pBrowser->Navigate(CMarketBridge::IndexPageUrl());
    }
    m_pPlaceholder = nullptr;  // replaced by the browser, or kept as the page's background
}

void CRomMarketView::OnInitialUpdate() {
    // Announces every stored download to this page (0x50A) before the main page loads.
    m_bridge.Open();
}

void CRomMarketView::TellWhyNoFlash(FlashRefusal why) {
    // On the window: downloads and the page go on while it is open.
    const bool noPhone = why == FlashRefusal::noPhone;
    // Only two reasons are told apart: noPhone gets the connect-the-phone text, and any other
    // reason gets the missing-package text. m_pRefusal is a QPointer, so it turns null once the
    // note is destroyed.
    OpenWindowNote(m_pRefusal, this, QStringLiteral("flashRefused"), tr("刷机"),
                   noPhone ? tr("请先连接手机") : tr("找不到这个刷机包"),
                   noPhone
                       ? tr("请用USB数据线连接手机，并在手机上打开USB调试。连接成功后再点“刷机”。")
                       : tr("刷机包已不在下载文件夹中，可能已被移动或删除。请重新下载。"));
}

void CRomMarketView::OpenLocalPackage() {
    auto* frame = qobject_cast<CMiddleFrm*>(parentWidget());
    if (!frame || !frame->BrushRomView()) {
        return;
    }
    frame->ShowPage(pageFlash);
    frame->BrushRomView()->BrowseForPackage();
}

bool CRomMarketView::ShowsOfflinePage() const {
    return m_pBrowser && CMarketBridge::IsOfflinePage(m_pBrowser->url().toString());
}

void CRomMarketView::ReloadMarket() {
    if (!m_pBrowser) {
        return;
    }
    const QUrl shown = m_pBrowser->url();
    // An offline page or an address outside the page-command origin is replaced by the market
    // index rather than reloaded in place.
    if (ShowsOfflinePage() || !IsPageCommandOrigin(shown)) {
        m_pBrowser->Navigate(CMarketBridge::IndexPageUrl());
    } else {
        m_pBrowser->reload();
    }
}

void CRomMarketView::OnAppCommand(int number, const QString& text) {
    m_bridge.OnAppCommand(number, text);
}

void CRomMarketView::OnPageComplete(const QString& url) {
    m_bridge.OnPageComplete(url);
}

void CRomMarketView::OnPageNavigateError(const QString& url, const QString&, int, bool*) {
    const QString errorPage = m_bridge.NavigationErrorTarget(url);
    if (errorPage.isEmpty() || !m_pBrowser) {
        return;
    }
    // The error page offers to try the address that failed again.
    QUrl target = QUrl::fromLocalFile(errorPage);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("from"), QString::fromUtf8(QUrl::toPercentEncoding(url)));
    target.setQuery(query);
    m_pBrowser->Navigate(target.toString(QUrl::FullyEncoded));
}

bool CRomMarketView::event(QEvent* e) {
    // Application messages are consumed here with result 0 and never reach CPageView.
    if (AppMessageEvent::Is(e)) {
        auto* message = static_cast<AppMessageEvent*>(e);
        m_bridge.HandleAppMessage(*message);
        message->result = 0;
        return true;
    }
    return CPageView::event(e);
}

}  // namespace kf
