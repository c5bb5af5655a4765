/*
 * Default answers of a browser host, which page views override as needed. Each callback returns a
 * fixed result: E_NOTIMPL leaves the engine its own behaviour, S_OK accepts without acting, and
 * S_FALSE passes keys on. Out pointers are cleared where they are given, and the three page events
 * do nothing.
 */
#include "market/html_host_handlers.h"

#include <QString>

namespace kf {

HRESULT CHtml_Host_Handlers::OnDocWindowActivate(bool) {
    return E_NOTIMPL;
}

HRESULT CHtml_Host_Handlers::OnEnableModeless(bool) {
    return E_NOTIMPL;
}

// The replacement is cleared before returning, so a caller reading it after E_NOTIMPL sees null
// rather than an old value.
HRESULT CHtml_Host_Handlers::OnFilterDataObject(const QMimeData*, QMimeData** replacement) {
    if (replacement) {
        *replacement = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT CHtml_Host_Handlers::OnFrameWindowActivate(bool) {
    return E_NOTIMPL;
}

HRESULT CHtml_Host_Handlers::OnGetDropTarget(QObject*, QObject**) {
    return S_OK;
}

HRESULT CHtml_Host_Handlers::OnGetExternal(QObject** external) {
    if (external) {
        *external = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT CHtml_Host_Handlers::OnGetHostInfo(DocHostUiInfo* info) {
    if (!info) {
        return E_INVALIDARG;
    }
    // 0x4 | 0x8 | 0x40000 gives 0x4000C; CHtmlCtrl::Create reads only SCROLL_NO from this and
    // turns the engine's scroll bars off.
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO | DOCHOSTUIFLAG_THEME;
    // Zero is the default double-click behaviour.
    info->dwDoubleClick = 0;
    return S_OK;
}

HRESULT CHtml_Host_Handlers::OnGetOptionKeyPath(QString* key, std::uint32_t) {
    if (!key) {
        return E_INVALIDARG;
    }
    *key = QString::fromLatin1(kHtmlOptionKeyPath);
    return S_OK;
}

HRESULT CHtml_Host_Handlers::OnHideUI() {
    return S_OK;
}

HRESULT CHtml_Host_Handlers::OnResizeBorder(const QRect&, bool) {
    return E_NOTIMPL;
}

HRESULT CHtml_Host_Handlers::OnShowContextMenu(int, const QPoint&) {
    // S_OK makes CHtmlCtrl::contextMenuEvent accept the event and skip the view's own menu.
    return S_OK;
}

HRESULT CHtml_Host_Handlers::OnShowUI() {
    return E_NOTIMPL;
}

HRESULT CHtml_Host_Handlers::OnTranslateAccelerator(const QKeyEvent*) {
    // S_FALSE lets CHtmlCtrl::eventFilter hand the key press on to the browser.
    return S_FALSE;
}

HRESULT CHtml_Host_Handlers::OnTranslateUrl(const QString&, QString*) {
    return E_NOTIMPL;
}

HRESULT CHtml_Host_Handlers::OnUpdateUI() {
    return S_OK;
}

// E_NOTIMPL makes CHtmlCtrl::Create fall back to OnGetOptionKeyPath for the profile key.
HRESULT CHtml_Host_Handlers::OnGetOverrideKeyPath(QString*, std::uint32_t) {
    return E_NOTIMPL;
}

HRESULT CHtml_Host_Handlers::OnShowHelp(const QString&, const QPoint&) {
    return E_NOTIMPL;
}

HRESULT CHtml_Host_Handlers::OnShowMessage(const QString&, const QString&, std::uint32_t) {
    return S_OK;
}

void CHtml_Host_Handlers::OnAppCommand(int, const QString&) {}

void CHtml_Host_Handlers::OnPageComplete(const QString&) {}

void CHtml_Host_Handlers::OnPageNavigateError(const QString&, const QString&, int, bool*) {}

}  // namespace kf
