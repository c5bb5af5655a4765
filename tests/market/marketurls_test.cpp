/*
 * Checks how the market's address is read from the settings file, and which page origins may send
 * commands to the program. ReadMarketUrlSetting parses one file and fills a problem text when it
 * rejects a value. MarketSettingsPath, ReloadMarketSettings and MarketBaseUrl follow the user's
 * config folder, and RankingUrl and DownloadReferer are built from that base.
 * SetMarketBaseUrlForTesting overrides the file until it is cleared with an empty value.
 * IsPageCommandOrigin is judged against that base and the offline page in the program folder.
 */
#include "market/marketurls.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "market/pagecommandorigin.h"
#include "platform/knownfolders.h"

namespace kf {
namespace {

// Makes the parent folder first and truncates the file, so each case starts from its own content
// alone. A failed ASSERT inside this void helper ends only the helper, not the calling test.
void WriteText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

TEST(MarketSettings, TheSettingsFileNamesTheMarketOnlyWithAnHttpAddress) {
    QTemporaryDir dir;
    const QString path = dir.filePath("KestrelFlasher.conf");
    struct Case {
        QByteArray content;
        QString url;
        bool problem;
    };
    // A trailing slash is dropped and blanks around '=' are ignored. An empty value, or no url key
    // under [market], gives no address and no problem. A non-http scheme, an address with no host,
    // or one with a query gives no address and a problem text.
    const Case cases[] = {
        {"[market]\nurl=https://roms.example.org/market/\n", "https://roms.example.org/market",
         false},
        {"[market]\nurl = http://10.0.0.2:8080\n", "http://10.0.0.2:8080", false},
        {"[market]\nurl=\n", "", false},
        {"[other]\nurl=http://x.example\n", "", false},
        {"[market]\nurl=file:///etc\n", "", true},
        {"[market]\nurl=javascript:alert(1)\n", "", true},
        {"[market]\nurl=http:///nohost\n", "", true},
        {"[market]\nurl=http://x.example/?a=b\n", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        WriteText(path, c.content);
        QString problem;
        EXPECT_EQ(ReadMarketUrlSetting(path, &problem), c.url);
        EXPECT_EQ(!problem.isEmpty(), c.problem) << problem.toStdString();
    }
    // A file that does not exist reads as no address, and the problem argument may be left out.
    EXPECT_EQ(ReadMarketUrlSetting(dir.filePath("missing.conf")), QString());
}

TEST(MarketSettings, TheUsersConfigFolderChoosesTheMarketAndWhatFollowsFromIt) {
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Rereads under an empty config folder, so builtIn is what the program uses when no file names
    // a market.
    ReloadMarketSettings();
    const QString builtIn = MarketBaseUrl();
    EXPECT_EQ(MarketSettingsPath(), config.path() + "/KestrelFlasher/KestrelFlasher.conf");

    WriteText(MarketSettingsPath(), "[market]\nurl=https://roms.example.org/\n");
    // MarketBaseUrl keeps the value read at the last reload, so the file just written has no
    // effect yet.
    EXPECT_EQ(MarketBaseUrl(), builtIn) << "read once, until asked to read again";
    ReloadMarketSettings();
    EXPECT_EQ(MarketBaseUrl(), "https://roms.example.org");
    // After the reload the trailing slash is gone from the base. The ranking page and the referer
    // are both built from it, and the referer ends with a slash again.
    EXPECT_EQ(RankingUrl(), "https://roms.example.org/ranking.html");
    EXPECT_EQ(DownloadReferer(), "https://roms.example.org/");

    // A test's market still wins over the user's.
    SetMarketBaseUrlForTesting("http://127.0.0.1:9");
    EXPECT_EQ(MarketBaseUrl(), "http://127.0.0.1:9");
    SetMarketBaseUrlForTesting({});

    // Puts the caller's config folder back and rereads, so later tests do not see this test's
    // market.
    qputenv("XDG_CONFIG_HOME", saved);
    ReloadMarketSettings();
}

TEST(PageCommandOrigin, OnlyTheMarketsOriginAndTheOfflinePageMayCommand) {
    QTemporaryDir program;
    SetProgramFolderForTesting(program.path());
    SetMarketBaseUrlForTesting("http://127.0.0.1:17480/shop");
    const QString offline = OfflineMarketPagePath();
    struct Case {
        QString shown;
        bool allowed;
    };
    // Scheme, host and port must match the base, though the case of the scheme does not matter and
    // the path is ignored. A user part, another port, https, or the same machine given by name all
    // fail. Of local files, only the offline page passes, with or without a query.
    const Case cases[] = {
        {"http://127.0.0.1:17480/shop/i/p/main", true},
        {"http://127.0.0.1:17480/other/page.html", true},  // the origin, not the path
        {"HTTP://127.0.0.1:17480/i/p/main", true},
        {QUrl::fromLocalFile(offline).toString() + "?from=x", true},
        {"http://127.0.0.1:17481/i/p/main", false},
        {"https://127.0.0.1:17480/i/p/main", false},
        {"http://localhost:17480/i/p/main", false},
        {"http://user@127.0.0.1:17480/i/p/main", false},
        {"http://evil.example/", false},
        {QUrl::fromLocalFile(program.filePath("download/other.html")).toString(), false},
        {"file:///etc/passwd", false},
        {"data:text/html,x", false},
        {"about:blank", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPageCommandOrigin(QUrl(c.shown)), c.allowed) << c.shown.toStdString();
    }
    // Clears both overrides, so other tests use the settings file and the real program folder
    // again.
    SetMarketBaseUrlForTesting({});
    SetProgramFolderForTesting({});
}

}  // namespace
}  // namespace kf
