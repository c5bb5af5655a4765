#include "market/htmlctrl.h"

#include <atomic>

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>

#include "market/appcommand.h"
#include "market/dochostsite.h"
#include "market/html_host_handlers.h"

namespace kf {
namespace {

// The engine's "aborted" error: what a cancelled or superseded navigation leaves behind.
constexpr int kNetErrorAborted = -3;

CHtml_Host_Handlers* DefaultHandlers() {
    static CHtml_Host_Handlers handlers;
    return &handlers;
}

}  // namespace

namespace {
std::atomic<bool> g_browsersWait{false};
}  // namespace

void SetBrowsersWaitForWindow(bool wait) {
    g_browsersWait.store(wait);
}

bool BrowsersWaitForWindow() {
    return g_browsersWait.load();
}

void RegisterAppUrlScheme() {
    static const QByteArray kName = QByteArrayLiteral("app");
    if (QWebEngineUrlScheme::schemeByName(kName).name() == kName) {
        return;
    }
    // Not a local scheme: that would keep http pages from navigating to it.
    QWebEngineUrlScheme scheme(kName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

CHtmlCtrl::CHtmlCtrl(QWidget* parent) : QWebEngineView(parent), m_script(this) {}

CHtmlCtrl::~CHtmlCtrl() {
    // The page (a child) outlives this part of the control: its loading signals must not reach
    // a half-destroyed control.
    if (m_pSite) {
        disconnect(m_pSite, nullptr, this, nullptr);
    }
}

bool CHtmlCtrl::CreateOverPlaceholder(int id, QWidget* placeholder, QWidget* parent,
                                      CHtml_Host_Handlers* handlers) {
    if (!placeholder || !parent) {
        return false;
    }
    const QRect rect = placeholder->parentWidget() == parent
                           ? placeholder->geometry()
                           : QRect(parent->mapFromGlobal(placeholder->mapToGlobal(QPoint(0, 0))),
                                   placeholder->size());
    delete placeholder;
    m_bControl = true;
    return Create(rect, parent, id, handlers);
}

bool CHtmlCtrl::Create(const QRect& rect, QWidget* parent, int id, CHtml_Host_Handlers* handlers) {
    if (m_pSite) {
        return false;
    }
    m_pHandlers = handlers ? handlers : DefaultHandlers();
    QString key;
    if (m_pHandlers->OnGetOverrideKeyPath(&key, 0) != S_OK || key.isEmpty()) {
        if (m_pHandlers->OnGetOptionKeyPath(&key, 0) != S_OK || key.isEmpty()) {
            key = QString::fromLatin1(kHtmlOptionKeyPath);
        }
    }
    m_pSite = new CDocHostSite(CDocHostSite::ProfileForKey(key), m_pHandlers, this);
    DocHostUiInfo info;
    if (m_pHandlers->OnGetHostInfo(&info) == S_OK) {
        m_pSite->settings()->setAttribute(QWebEngineSettings::ShowScrollBars,
                                          !(info.dwFlags & DOCHOSTUIFLAG_SCROLL_NO));
    }
    // The page views show their own page for a failed navigation.
    m_pSite->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // A file or link dropped on the view must not replace the page.
    m_pSite->settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    connect(m_pSite, &QWebEnginePage::loadingChanged, this, &CHtmlCtrl::OnLoadingChanged);
    setPage(m_pSite);
    // The view draws no frame of its own: with NO3DBORDER there is nothing to add.
    setContextMenuPolicy(Qt::DefaultContextMenu);
    m_nId = id;
    setParent(parent);
    setGeometry(rect);
    show();
    return true;
}

void CHtmlCtrl::Navigate(const QString& urlOrPath) {
    const QUrl url(urlOrPath);
    // A one-letter scheme would be a drive letter, never a web address.
    if (url.isValid() && url.scheme().size() > 1) {
        load(url);
    } else {
        load(QUrl::fromLocalFile(QFileInfo(urlOrPath).absoluteFilePath()));
    }
}

void CHtmlCtrl::OnAppCmd(const QString& text) {
    const AppCommand cmd = ParseAppCommand(text);
    if (m_pHandlers) {
        m_pHandlers->OnAppCommand(cmd.number, cmd.text);
    }
}

void CHtmlCtrl::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (!m_pHandlers) {
        return;
    }
    const QString url = info.url().toString();
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !info.isErrorPage()) {
        // Every document counts, reloads too: script calls go to the one shown now.
        m_script.SetScriptDispatch(page());
        m_strTitle = page()->title();
        m_pHandlers->OnPageComplete(url);
        emit pageComplete(url);
    } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        const bool aborted = info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain &&
                             info.errorCode() == kNetErrorAborted;
        if (aborted ||
            info.url().scheme().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0) {
            return;
        }
        bool cancel = false;
        m_pHandlers->OnPageNavigateError(url, QString(), info.errorCode(), &cancel);
        emit pageNavigateError(url, info.errorCode());
    }
}

void CHtmlCtrl::contextMenuEvent(QContextMenuEvent* event) {
    if (m_pHandlers && m_pHandlers->OnShowContextMenu(0, event->globalPos()) == S_OK) {
        event->accept();
        return;
    }
    QWebEngineView::contextMenuEvent(event);
}

void CHtmlCtrl::resizeEvent(QResizeEvent* event) {
    if (m_pHandlers) {
        m_pHandlers->OnResizeBorder(rect(), false);
    }
    QWebEngineView::resizeEvent(event);
}

void CHtmlCtrl::changeEvent(QEvent* event) {
    if (m_pHandlers && event->type() == QEvent::ActivationChange) {
        m_pHandlers->OnFrameWindowActivate(isActiveWindow());
    }
    QWebEngineView::changeEvent(event);
}

void CHtmlCtrl::childEvent(QChildEvent* event) {
    // The engine renders into a child widget, which receives the keys and the focus.
    if (event->type() == QEvent::ChildPolished && event->child()->isWidgetType()) {
        event->child()->installEventFilter(this);
    }
    QWebEngineView::childEvent(event);
}

bool CHtmlCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (m_pHandlers && watched == focusProxy()) {
        switch (event->type()) {
            case QEvent::KeyPress:
                if (m_pHandlers->OnTranslateAccelerator(static_cast<QKeyEvent*>(event)) == S_OK) {
                    return true;
                }
                break;
            case QEvent::FocusIn:
                m_pHandlers->OnDocWindowActivate(true);
                m_pHandlers->OnShowUI();
                break;
            case QEvent::FocusOut:
                m_pHandlers->OnDocWindowActivate(false);
                m_pHandlers->OnHideUI();
                break;
            default:
                break;
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}

}  // namespace kf
