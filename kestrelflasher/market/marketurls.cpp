#include "market/marketurls.h"

#include <mutex>

#ifndef KF_MARKET_BASE_URL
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

std::mutex g_overrideLock;
QString g_baseOverride;

QString Override() {
    std::lock_guard guard(g_overrideLock);
    return g_baseOverride;
}

QString WithoutTrailingSlash(QString url) {
    while (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    return url;
}

}  // namespace

QString MarketBaseUrl() {
    const QString base = Override();
    return base.isEmpty() ? WithoutTrailingSlash(QStringLiteral(KF_MARKET_BASE_URL)) : base;
}

QString RankingUrl() {
    const QString base = Override();
    return base.isEmpty() ? QStringLiteral(KF_RANKING_URL) : base + QStringLiteral("/ranking.html");
}

QString DownloadReferer() {
    const QString base = Override();
    return base.isEmpty() ? QStringLiteral(KF_DOWNLOAD_REFERER) : base + QLatin1Char('/');
}

void SetMarketBaseUrlForTesting(const QString& baseUrl) {
    std::lock_guard guard(g_overrideLock);
    g_baseOverride = WithoutTrailingSlash(baseUrl);
}

}  // namespace kf
