/*
 * Serves a generated ROM market from a local nginx and drives its page in the app's browser.
 * MarketSite writes each package, with its .json descriptor when one is given, into a packages
 * folder and runs make-market.py to build the site into nginx's www folder; any failure is left in
 * error rather than thrown. The free functions run JavaScript and wait on its answers: PageSays
 * polls a condition, MainPageReady waits for the main page and its ready flag, and PressRowButton
 * clicks a row's button at its on-screen centre.
 */
#include "support/marketsite.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include "market/htmlctrl.h"
#include "pages/rommarketview.h"
#include "ui/uitest.h"

namespace kftest {

MarketSite::MarketSite(const QList<Package>& packages, const QString& rate)
    : nginx(false,
            QStringLiteral("location /site/ { include /etc/nginx/mime.types; "
                           "try_files $uri $uri.html $uri/ =404; }\n"
                           "location /site/packages/ { include /etc/nginx/mime.types; %1}")
                .arg(rate.isEmpty() ? QString() : QStringLiteral("limit_rate %1; ").arg(rate))) {
    if (!nginx.Started()) {
        error = nginx.StartError();
        return;
    }
    const QString folder = dir.filePath("packages");
    QDir().mkpath(folder);
    for (const Package& p : packages) {
        Write(folder + "/" + p.name, p.bytes);
        if (!p.descriptor.isEmpty()) {
            Write(folder + "/" + p.name + ".json", p.descriptor);
        }
    }
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(
        QStringLiteral("python3"),
        {QStringLiteral(KF_TEST_SOURCE_DIR "/scripts/make-market.py"), QStringLiteral("--out"),
         nginx.WwwPath(QStringLiteral("site")), QStringLiteral("--packages"), folder});
    // A run past 180 seconds or a nonzero exit records the merged output in error.
    if (!make.waitForFinished(180000) || make.exitCode() != 0) {
        error = QStringLiteral("make-market.py failed: ") + QString::fromUtf8(make.readAll());
    }
}

void MarketSite::Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

QString JsString(const QString& text) {
    // Encodes a one-element JSON array and cuts off the brackets, leaving the text as a quoted,
    // escaped JavaScript string literal, so it can be spliced into scripts.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QVariant RunJs(kf::CHtmlCtrl* browser, const QString& script) {
    QVariant result;
    bool answered = false;
    // runJavaScript answers asynchronously; WaitFor waits up to 10 seconds for the callback, and
    // without an answer an empty QVariant is returned.
    browser->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        answered = true;
    });
    WaitFor([&] { return answered; }, 10000);
    return result;
}

bool PageSays(kf::CHtmlCtrl* browser, const QString& condition, int timeoutMs) {
    // The try/catch and !! turn a thrown error, such as a missing element, into false, so PageSays
    // keeps polling until the timeout.
    const QString script =
        QStringLiteral("(function(){try{return !!(%1);}catch(e){return false;}})()").arg(condition);
    return WaitFor([&] { return RunJs(browser, script).toBool(); }, timeoutMs);
}

bool MainPageReady(kf::CRomMarketView* market) {
    bool loaded = false;
    // Records whether the last page to finish loading was the main page; disconnected before
    // returning, since the lambda refers to the local loaded.
    const QMetaObject::Connection c = QObject::connect(
        market->Browser(), &kf::CHtmlCtrl::pageComplete,
        [&](const QString& url) { loaded = url == kf::CMarketBridge::MainPageUrl(); });
    const bool ok = WaitFor(
        [&] {
            return loaded && RunJs(market->Browser(), "KfMarket.state.ready === true").toBool();
        },
        90000);
    QObject::disconnect(c);
    return ok;
}

QString MarketRow(const QString& url) {
    return QStringLiteral("KfMarket.state.rows[%1]").arg(JsString(url));
}

QString PackageUrl(kf::CHtmlCtrl* browser, const QString& name) {
    return RunJs(browser, QStringLiteral("KfMarket.state.order.filter(function(u){return "
                                         "u.indexOf('/' + %1 + '#') > 0;})[0]")
                              .arg(JsString(name)))
        .toString();
}

bool PressRowButton(kf::CHtmlCtrl* browser, const QString& url, bool asHeld) {
    QWidget* target = browser->focusProxy() ? browser->focusProxy() : browser;
    const QString button = QStringLiteral(
                               "document.querySelector('.row[data-url=' + "
                               "JSON.stringify(%1) + '] .btn')")
                               .arg(JsString(url));
    // The page draws a new state a moment after it has it: press only the button drawn for the
    // row's state, or the click lands on the one before.
    const QString drawn =
        QStringLiteral(
            "(function(){var r=%1, b=%2; if(!r||!b) return false;"
            "var k={complete:'flash',failed:'resume',unfinished:'resume',running:'pause',"
            "starting:''}[r.status]; if(k===undefined) k='download';"
            "return k==='' || b.classList.contains(k);})()")
            .arg(MarketRow(url), button);
    if (!PageSays(browser, drawn, 10000)) {
        return false;
    }
    // When the button carries held and a plain press is wanted, moving the pointer away and
    // waiting for held to go avoids pressing it in that state.
    if (!asHeld &&
        RunJs(browser, QStringLiteral("!!%1 && %1.classList.contains('held')").arg(button))
            .toBool()) {
        QTest::mouseMove(target, QPoint(4, 4));
        if (!PageSays(browser, QStringLiteral("!%1.classList.contains('held')").arg(button),
                      10000)) {
            return false;
        }
    }
    // Centre of the button in page coordinates; an empty list when the button is missing or
    // disabled, which ends the press with false.
    const QVariantList at =
        RunJs(browser,
              QStringLiteral("(function(){var b=document.querySelector('.row[data-url=' + "
                             "JSON.stringify(%1) + '] .btn'); if(!b||b.disabled) return [];"
                             "var r=b.getBoundingClientRect();"
                             "return [r.left+r.width/2, r.top+r.height/2];})()")
                  .arg(JsString(url)))
            .toList();
    if (at.size() != 2) {
        return false;
    }
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(at[0].toDouble()), int(at[1].toDouble())));
    return true;
}

void SaveWhenDrawn(QWidget* widget, const QString& name) {
    // A condition that never holds makes this a fixed pause before polling.
    WaitFor([] { return false; }, 500);
    WaitFor(
        [&] {
            const QImage image = Grab(widget);
            // Every second pixel in each direction is checked for one near a given colour; the
            // screenshot is saved even when 10 seconds pass without finding one.
            for (int y = 0; y < image.height(); y += 2) {
                for (int x = 0; x < image.width(); x += 2) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.red() < 40 && qAbs(c.green() - 108) < 30 && qAbs(c.blue() - 183) < 30) {
                        return true;
                    }
                }
            }
            return false;
        },
        10000);
    SaveScreenshot(widget, name);
}

}  // namespace kftest
