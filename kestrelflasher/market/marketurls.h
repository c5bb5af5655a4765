#pragma once

#include <QString>

namespace kf {

// The market's addresses. They are build settings (the program has no configuration of its
// own); tests point the program at a market of their own with SetMarketBaseUrlForTesting.
QString MarketBaseUrl();    // without a trailing '/'
QString RankingUrl();       // the page of ranked packages that the phone page shows
QString DownloadReferer();  // the Referer sent with every ROM download

// Replaces the base URL and derives the other two from it (base + "/ranking.html", base +
// "/"); an empty text restores the built-in addresses.
void SetMarketBaseUrlForTesting(const QString& baseUrl);

}  // namespace kf
