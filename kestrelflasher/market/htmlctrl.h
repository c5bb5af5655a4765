#pragma once

#include <QString>
#include <QWebEngineView>

#include "market/htmlscript.h"

class QWebEngineLoadingInfo;

namespace kf {

class CHtml_Host_Handlers;
class CDocHostSite;

// Registers the "app:" scheme with the browser engine; call once before the application object
// exists (later calls do nothing). Without it the engine drops "app:" navigations silently.
void RegisterAppUrlScheme();

// Whether page views leave making their browsers to the main window, which makes them once it
// shows (the engine takes a while to start and the window should not wait for it). Off by
// default: a view made alone (tests) makes its browser at once.
void SetBrowsersWaitForWindow(bool wait);
bool BrowsersWaitForWindow();

// A browser control placed on a page view. The page talks to its host by navigating to
// "app:<number>@<text>" (caught, cancelled and handed to OnAppCommand; see appcommand.h for how
// a page encodes the text); the host calls the page's global functions through Script().
// Every top-level document that completes is reported and becomes the target of script calls;
// a top-level document that fails to load (network error, HTTP 4xx/5xx) is reported as a
// navigation error.
class CHtmlCtrl : public QWebEngineView {
    Q_OBJECT
public:
    explicit CHtmlCtrl(QWidget* parent = nullptr);
    ~CHtmlCtrl() override;

    // Takes the placeholder's rectangle in parent's coordinates, destroys the placeholder and
    // creates the browser there as a visible child with the given id.
    bool CreateOverPlaceholder(int id, QWidget* placeholder, QWidget* parent,
                               CHtml_Host_Handlers* handlers);
    // Creates the browser in rect of parent (the handler's options, flags and profile applied).
    bool Create(const QRect& rect, QWidget* parent, int id, CHtml_Host_Handlers* handlers);

    // A URL ("http://...", "file:///...") or a local file path.
    void Navigate(const QString& urlOrPath);

    int GetDlgCtrlID() const { return m_nId; }
    CHtmlScript& Script() { return m_script; }
    // The title of the document last completed.
    QString DocumentTitle() const { return m_strTitle; }
    CHtml_Host_Handlers* Handlers() const { return m_pHandlers; }
    CDocHostSite* Site() const { return m_pSite; }

    // The text after "app:" of a page command (decoded): parses it and calls OnAppCommand.
    virtual void OnAppCmd(const QString& text);

signals:
    // After the handler was told: a completed top-level document / a failed one.
    void pageComplete(const QString& url);
    void pageNavigateError(const QString& url, int statusCode);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);

    CHtmlScript m_script;
    QString m_strTitle;
    CHtml_Host_Handlers* m_pHandlers = nullptr;
    CDocHostSite* m_pSite = nullptr;
    int m_nId = 0;
    bool m_bControl = false;
};

}  // namespace kf
