#pragma once

// The local market for widget tests: the site as scripts/make-market.py builds it, served by a
// test nginx, and helpers that drive the market page in the real browser as a user does.

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include "support/testservers.h"

class QWidget;

namespace kf {
class CHtmlCtrl;
class CRomMarketView;
}  // namespace kf

namespace kftest {

// The market served under /site the way scripts/market.sh serves it (extensionless pages),
// packages limited to rate (an nginx limit_rate value; empty: as fast as it goes).
class MarketSite {
public:
    struct Package {
        QString name;
        QByteArray bytes;
        QByteArray descriptor;  // the .json beside the package, if any
    };
    explicit MarketSite(const QList<Package>& packages, const QString& rate = QStringLiteral("1m"));

    static void Write(const QString& path, const QByteArray& bytes);
    QString Url(const QString& path) const { return nginx.Url(QStringLiteral("/site") + path); }
    QString Served(const QString& name) const {
        return nginx.WwwPath(QStringLiteral("site/packages/") + name);
    }
    QString Source(const QString& name) const { return dir.filePath("packages/" + name); }

    QTemporaryDir dir;
    NginxServer nginx;
    QString error;
};

// The JSON form of a text, to build page scripts without splicing raw text into them.
QString JsString(const QString& text);
// The value of a script in the page shown now (null when the page did not answer).
QVariant RunJs(kf::CHtmlCtrl* browser, const QString& script);
// Waits until the condition (a script expression) holds in the page.
bool PageSays(kf::CHtmlCtrl* browser, const QString& condition, int timeoutMs = 90000);
// The main page has loaded (so the program reports to it) and drawn its list.
bool MainPageReady(kf::CRomMarketView* market);
// The page's state of one row, as a script expression.
QString MarketRow(const QString& url);
// The catalogue's URL of a package by file name.
QString PackageUrl(kf::CHtmlCtrl* browser, const QString& name);
// Presses the row's button with the mouse, as a user does; false when it has no enabled one.
// A button that is held for a moment (it changed under the pointer, or just after a click) is
// pressed as a user does it: the pointer leaves, the button is ready, the pointer comes back;
// asHeld presses it at once instead.
bool PressRowButton(kf::CHtmlCtrl* browser, const QString& url, bool asHeld = false);
// Saves a picture once the browser has drawn what the page's state says (a grab right after a
// change can still show the frame before): after a few frames, and only when the blue of the
// captions is on it.
void SaveWhenDrawn(QWidget* widget, const QString& name);

}  // namespace kftest
