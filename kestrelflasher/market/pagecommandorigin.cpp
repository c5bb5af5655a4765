/*
 * Decides whether a shown address may issue page commands. It compares a local file with the
 * offline page file, and any other address with the scheme, host and port of the current market
 * base.
 */
#include "market/pagecommandorigin.h"

#include <QFileInfo>

#include "market/marketurls.h"
#include "platform/knownfolders.h"

namespace kf {

bool IsPageCommandOrigin(const QUrl& shown) {
    if (shown.isLocalFile()) {
        const QString offline = OfflineMarketPagePath();
        // Comparing absolute paths matches the same file when it is written with relative parts.
        // An empty offline path never matches.
        return !offline.isEmpty() && QFileInfo(shown.toLocalFile()).absoluteFilePath() ==
                                         QFileInfo(offline).absoluteFilePath();
    }
    const QUrl market(MarketBaseUrl());
    const QString scheme = shown.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return false;
    }
    // With a default port, an explicit ":443" equals an omitted port. The empty user info check
    // refuses addresses that carry credentials.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == market.scheme().toLower() &&
           shown.host().compare(market.host(), Qt::CaseInsensitive) == 0 &&
           shown.port(defaultPort) == market.port(defaultPort) && shown.userInfo().isEmpty();
}

}  // namespace kf
