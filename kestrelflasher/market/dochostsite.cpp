#include "market/dochostsite.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include "market/appcommand.h"
#include "market/html_host_handlers.h"
#include "market/htmlctrl.h"
#include "market/pagecommandorigin.h"
#include "platform/trace.h"

namespace kf {
namespace {

// The engine only hands "app:" navigations to the page when the scheme has a handler. Page
// commands are navigations: an "app:" address used as an image or a script source is refused.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

// Message box types of the host protocol.
constexpr std::uint32_t MB_OK = 0x0;
constexpr std::uint32_t MB_OKCANCEL = 0x1;

}  // namespace

CDocHostSite::CDocHostSite(QWebEngineProfile* profile, CHtml_Host_Handlers* handlers,
                           CHtmlCtrl* ctrl)
    : QWebEnginePage(profile, ctrl), m_pHandlers(handlers), m_pCtrl(ctrl) {}

QString CDocHostSite::StorageNameForKey(const QString& keyPath) {
    static const QRegularExpression kUnsafe(QStringLiteral("[^A-Za-z0-9._]+"));
    QString name = keyPath;
    name.replace(kUnsafe, QStringLiteral("-"));
    // Never "." or "..": the name is a folder under the user's data folder.
    name.remove(QRegularExpression(QStringLiteral("^[-.]+|-+$")));
    return name.isEmpty() ? QStringLiteral("CHtmlDialog") : name;
}

QWebEngineProfile* CDocHostSite::ProfileForKey(const QString& keyPath) {
    static QHash<QString, QPointer<QWebEngineProfile>> profiles;
    const QString name = StorageNameForKey(keyPath);
    QPointer<QWebEngineProfile>& profile = profiles[name];
    if (!profile) {
        // Lives as long as the application: pages of every control use it until they go.
        profile = new QWebEngineProfile(name, QCoreApplication::instance());
        profile->installUrlSchemeHandler(QByteArrayLiteral("app"), new AppSchemeHandler(profile));
    }
    return profile;
}

bool CDocHostSite::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    QString text;
    if (ExtractAppCommandText(url.toString(QUrl::FullyEncoded), &text)) {
        // A frame (an advertisement, another site) or a page of another origin never starts
        // downloads or opens the wizard.
        if (!isMainFrame || !IsPageCommandOrigin(this->url())) {
            Trace(QStringLiteral("Page command refused (%1, shown: %2): %3\n")
                      .arg(isMainFrame ? QStringLiteral("main frame") : QStringLiteral("frame"),
                           this->url().toString(), text.left(200)));
            return false;
        }
        // After the engine has finished asking: the command may navigate this very page.
        QMetaObject::invokeMethod(
            m_pCtrl,
            [ctrl = QPointer<CHtmlCtrl>(m_pCtrl), text] {
                if (ctrl) {
                    ctrl->OnAppCmd(text);
                }
            },
            Qt::QueuedConnection);
        return false;
    }
    QString translated;
    if (isMainFrame && m_pHandlers->OnTranslateUrl(url.toString(), &translated) == S_OK &&
        !translated.isEmpty() && translated != url.toString()) {
        QMetaObject::invokeMethod(
            this, [this, translated] { setUrl(QUrl(translated)); }, Qt::QueuedConnection);
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void CDocHostSite::javaScriptAlert(const QUrl& securityOrigin, const QString& msg) {
    if (m_pHandlers->OnShowMessage(msg, QString(), MB_OK) != S_OK) {
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
    }
}

bool CDocHostSite::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
    if (m_pHandlers->OnShowMessage(msg, QString(), MB_OKCANCEL) == S_OK) {
        return false;
    }
    return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool CDocHostSite::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                    const QString& defaultValue, QString* result) {
    if (m_pHandlers->OnShowMessage(msg, QString(), MB_OKCANCEL) == S_OK) {
        return false;
    }
    return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

}  // namespace kf
