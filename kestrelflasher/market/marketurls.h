#pragma once

#include <QString>

namespace kf {

// The market's addresses. The user names the market in the settings file ([market] url=); the
// build setting is the default. The ranking page and the Referer follow the chosen market.
QString MarketBaseUrl();    // without a trailing '/'
QString RankingUrl();       // the page of ranked packages that the phone page shows
QString DownloadReferer();  // the Referer sent with every ROM download

// $XDG_CONFIG_HOME/KestrelFlasher/KestrelFlasher.conf (~/.config/... without the variable).
QString MarketSettingsPath();
// The market named in an INI settings file, without a trailing '/'; empty when the file names
// none or names something that is no http(s) address with a host (the reason in *problem).
QString ReadMarketUrlSetting(const QString& settingsPath, QString* problem = nullptr);
// Reads the settings file again (it is read once, on first use).
void ReloadMarketSettings();

// Replaces the base URL and derives the other two from it (base + "/ranking.html", base +
// "/"); an empty text restores the chosen addresses.
void SetMarketBaseUrlForTesting(const QString& baseUrl);

}  // namespace kf
