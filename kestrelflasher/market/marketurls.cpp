/*
 * Resolves the market's base address, its ranking page and the download Referer from three sources
 * in turn: a base set for tests, a market URL read from an INI settings file, or the build-time
 * macros. ChosenBase does the lookup under one mutex and caches the settings result, so the file
 * is read at most once until ReloadMarketSettings clears the cache. Each public getter falls back
 * to its macro when the chosen base is empty, and otherwise appends its own path to the base.
 */
#include "market/marketurls.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <mutex>
#include <optional>

#include "platform/trace.h"

#ifndef KF_MARKET_BASE_URL
// The ranking and Referer defaults are built by concatenating literals onto this macro, so a build
// that defines only the base moves all three, unless it defines them separately.
#define KF_MARKET_BASE_URL "http://127.0.0.1:17480"
#endif
#ifndef KF_RANKING_URL
#define KF_RANKING_URL KF_MARKET_BASE_URL "/ranking.html"
#endif
#ifndef KF_DOWNLOAD_REFERER
#define KF_DOWNLOAD_REFERER KF_MARKET_BASE_URL "/"
#endif

namespace kf {
namespace {

// The one lock guards both the test override and the settings cache.
std::mutex g_lock;
QString g_testOverride;
// No value means the file has not been read yet; a held empty string means it was read and named
// no usable market.
std::optional<QString> g_fromSettings;  // read once; empty: the build setting

QString WithoutTrailingSlash(QString url) {
    while (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    return url;
}

// The chosen base, or empty for the built-in addresses.
QString ChosenBase() {
    std::lock_guard guard(g_lock);
    if (!g_testOverride.isEmpty()) {
        return g_testOverride;
    }
    // A failed read caches an empty string, so the problem is traced once per read and not on
    // every call.
    if (!g_fromSettings) {
        QString problem;
        g_fromSettings = ReadMarketUrlSetting(MarketSettingsPath(), &problem);
        if (!problem.isEmpty()) {
            Trace(QStringLiteral("Market: %1; the built-in market is used\n").arg(problem));
        }
    }
    return *g_fromSettings;
}

}  // namespace

QString MarketSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/KestrelFlasher/KestrelFlasher.conf");
}

// A missing file, or a missing or blank key, is no problem: the result is empty and *problem stays
// untouched. A query or fragment is refused because the getters append paths to the base.
QString ReadMarketUrlSetting(const QString& settingsPath, QString* problem) {
    if (!QFileInfo::exists(settingsPath)) {
        return {};
    }
    QSettings settings(settingsPath, QSettings::IniFormat);
    const QString text = settings.value(QStringLiteral("market/url")).toString().trimmed();
    if (text.isEmpty()) {
        return {};
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment()) {
        if (problem) {
            *problem = QStringLiteral("the market address \"%1\" in %2 is no http(s) address")
                           .arg(text, settingsPath);
        }
        return {};
    }
    return WithoutTrailingSlash(url.toString(QUrl::FullyEncoded));
}

void ReloadMarketSettings() {
    std::lock_guard guard(g_lock);
    g_fromSettings.reset();
}

QString MarketBaseUrl() {
    const QString base = ChosenBase();
    return base.isEmpty() ? WithoutTrailingSlash(QStringLiteral(KF_MARKET_BASE_URL)) : base;
}

QString RankingUrl() {
    const QString base = ChosenBase();
    return base.isEmpty() ? QStringLiteral(KF_RANKING_URL) : base + QStringLiteral("/ranking.html");
}

QString DownloadReferer() {
    const QString base = ChosenBase();
    return base.isEmpty() ? QStringLiteral(KF_DOWNLOAD_REFERER) : base + QLatin1Char('/');
}

// An empty text, or one made only of slashes, clears the override, because ChosenBase only uses a
// non-empty one.
void SetMarketBaseUrlForTesting(const QString& baseUrl) {
    std::lock_guard guard(g_lock);
    g_testOverride = WithoutTrailingSlash(baseUrl);
}

}  // namespace kf
