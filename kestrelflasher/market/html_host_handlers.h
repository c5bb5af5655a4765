#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

class QKeyEvent;
class QMimeData;
class QObject;

namespace kf {

// Results of the host callbacks, with the values and meanings of the browser host protocol
// the page views were written against.
using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);

// Host flags that the browser host applies when it creates the browser.
enum DocHostUiFlag : std::uint32_t {
    DOCHOSTUIFLAG_NO3DBORDER = 0x4,
    DOCHOSTUIFLAG_SCROLL_NO = 0x8,
    DOCHOSTUIFLAG_THEME = 0x40000,
};

struct DocHostUiInfo {
    std::uint32_t dwFlags = 0;
    std::uint32_t dwDoubleClick = 0;
};

// The browser's calls to its host and the page's own events, one virtual per slot. A page view
// derives from this and overrides what it needs; the defaults make a browser without context
// menu, script message boxes, border or scroll bars, keeping its options under its own key.
// Callbacks the engine has no occasion for are kept so page views can be written as before.
class CHtml_Host_Handlers {
public:
    virtual ~CHtml_Host_Handlers() = default;

    // 0: the page's window gains or loses activation.
    virtual HRESULT OnDocWindowActivate(bool activate);
    // 1: modal boxes of the host open or close.
    virtual HRESULT OnEnableModeless(bool enable);
    // 2: clipboard and drag data leaving the page; *replacement set to null.
    virtual HRESULT OnFilterDataObject(const QMimeData* data, QMimeData** replacement);
    // 3: the top-level window gains or loses activation.
    virtual HRESULT OnFrameWindowActivate(bool activate);
    // 4: S_OK without a replacement drop target.
    virtual HRESULT OnGetDropTarget(QObject* dropTarget, QObject** replacement);
    // 5: pages get no external object: *external set to null.
    virtual HRESULT OnGetExternal(QObject** external);
    // 6: flags NO3DBORDER | SCROLL_NO | THEME (0x4000C), default double-click.
    virtual HRESULT OnGetHostInfo(DocHostUiInfo* info);
    // 7: "Software\CHtmlDialog"; E_INVALIDARG for a null out pointer.
    virtual HRESULT OnGetOptionKeyPath(QString* key, std::uint32_t reserved);
    // 8
    virtual HRESULT OnHideUI();
    // 9
    virtual HRESULT OnResizeBorder(const QRect& border, bool frameWindow);
    // 10: S_OK: no context menu.
    virtual HRESULT OnShowContextMenu(int menuId, const QPoint& globalPos);
    // 11
    virtual HRESULT OnShowUI();
    // 12: S_FALSE: keys go to the browser; S_OK swallows the key.
    virtual HRESULT OnTranslateAccelerator(const QKeyEvent* key);
    // 13: S_OK with *translated set navigates there instead.
    virtual HRESULT OnTranslateUrl(const QString& url, QString* translated);
    // 14
    virtual HRESULT OnUpdateUI();
    // 15: S_OK with *key set keeps the options under that key instead.
    virtual HRESULT OnGetOverrideKeyPath(QString* key, std::uint32_t reserved);
    // 16
    virtual HRESULT OnShowHelp(const QString& helpFile, const QPoint& pos);
    // 17: S_OK: message boxes of page scripts (alert, confirm, prompt) are not shown.
    virtual HRESULT OnShowMessage(const QString& text, const QString& caption, std::uint32_t type);
    // 18: a page command, "app:<number>@<text>".
    virtual void OnAppCommand(int number, const QString& text);
    // 19: a top-level document completed (each one, reloads included).
    virtual void OnPageComplete(const QString& url);
    // 20: the top-level document could not be loaded: statusCode is the HTTP status (404, 500)
    // or the engine's negative network error; frameName is empty for the top level.
    virtual void OnPageNavigateError(const QString& url, const QString& frameName, int statusCode,
                                     bool* cancel);
};

// The option key path of the browser host.
inline constexpr char kHtmlOptionKeyPath[] = "Software\\CHtmlDialog";

}  // namespace kf
