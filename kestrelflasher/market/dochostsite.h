#pragma once

#include <QWebEnginePage>

class QWebEngineProfile;

namespace kf {

class CHtml_Host_Handlers;
class CHtmlCtrl;

// The browser's page of a CHtmlCtrl: answers what the engine asks of its host (script message
// boxes, navigations) through the handler object, and catches "app:" navigations.
class CDocHostSite : public QWebEnginePage {
    Q_OBJECT
public:
    CDocHostSite(QWebEngineProfile* profile, CHtml_Host_Handlers* handlers, CHtmlCtrl* ctrl);

    CHtml_Host_Handlers* Handlers() const { return m_pHandlers; }

    // The persistent profile for an option key path, one per key and process: its storage lives
    // in the user's data folder under a name made from the key, with the "app:" handler
    // installed.
    static QWebEngineProfile* ProfileForKey(const QString& keyPath);
    // The storage name a key path maps to ("Software\CHtmlDialog" -> "Software-CHtmlDialog").
    static QString StorageNameForKey(const QString& keyPath);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;

private:
    CHtml_Host_Handlers* m_pHandlers;
    CHtmlCtrl* m_pCtrl;
};

}  // namespace kf
