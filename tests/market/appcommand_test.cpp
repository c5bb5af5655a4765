/*
 * Checks how "app:" command URLs are read: ExtractAppCommandText accepts only a leading
 * case-insensitive "app:" and percent-decodes the rest, and ParseAppCommand splits that into a
 * number and a text. It also checks what the default CHtml_Host_Handlers return.
 */
#include "market/appcommand.h"

#include <gtest/gtest.h>

#include "market/html_host_handlers.h"

namespace kf {
namespace {

TEST(AppCommand, NumberAndTextFollowTheCommandRules) {
    struct Case {
        QString url;
        int number;
        QString text;
    };
    // The number is read from the leading digits as far as they go: "abc" gives 0, "12ab" gives
    // 12, a sign is allowed, and an overflow clamps to 2147483647. The text is everything after
    // the first '@', later '@' kept; with no '@' at all it is a single space.
    const Case cases[] = {
        {"APP:1002@abc", 1002, "abc"}, {"app:1001", 1001, " "},
        {"app:abc@x", 0, "x"},         {"app:1001@a@b@c", 1001, "a@b@c"},
        {"app:1001@", 1001, ""},       {"App:", 0, " "},
        {"app:-7@x", -7, "x"},         {"app:99999999999@x", 2147483647, "x"},
        {"app:12ab@x", 12, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        QString text;
        ASSERT_TRUE(ExtractAppCommandText(c.url, &text));
        const AppCommand cmd = ParseAppCommand(text);
        EXPECT_EQ(cmd.number, c.number);
        EXPECT_EQ(cmd.text, c.text);
    }
    // The prefix must open the string exactly; a null output pointer is allowed when the URL is
    // rejected.
    for (const QString url : {"http://x/app:1", "ap:1", "apps:1", "", " app:1"}) {
        EXPECT_FALSE(ExtractAppCommandText(url, nullptr)) << url.toStdString();
    }
}

TEST(AppCommand, EncodedTextIsDecodedOnce) {
    // What the engine reports for 'app:1001@' + fields.map(encodeURIComponent).join('@').
    QString text;
    ASSERT_TRUE(ExtractAppCommandText(
        "app:1001@http%3A%2F%2F127.0.0.1%2Fa%2520b.zip@%E4%B8%AD%E6%96%87%20%E6%A0%87%E9%A2%98"
        "@%22q%22%20%25@1.0",
        &text));
    // Decoding happens once only: "%2520" comes out as "%20" and "%25" as "%".
    EXPECT_EQ(ParseAppCommand(text).text,
              QString::fromUtf8("http://127.0.0.1/a%20b.zip@中文 标题@\"q\" %@1.0"));
}

TEST(HtmlHostHandlers, DefaultsMakeAQuietBrowserWithItsOwnOptions) {
    CHtml_Host_Handlers handlers;
    QString key;
    EXPECT_EQ(handlers.OnGetOptionKeyPath(&key, 0), S_OK);
    EXPECT_EQ(key, "Software\\CHtmlDialog");
    EXPECT_EQ(handlers.OnGetOptionKeyPath(nullptr, 0), E_INVALIDARG);
    // Both fields start as 1, so the checks show that the handler writes them.
    DocHostUiInfo info{1, 1};
    EXPECT_EQ(handlers.OnGetHostInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, 0x4000Cu);
    EXPECT_EQ(info.dwDoubleClick, 0u);
    // Set to a non-null value first, so the check shows that the handler clears it.
    QObject* external = reinterpret_cast<QObject*>(&info);
    EXPECT_EQ(handlers.OnGetExternal(&external), E_NOTIMPL);
    EXPECT_EQ(external, nullptr);
    EXPECT_EQ(handlers.OnShowContextMenu(0, {}), S_OK);
    EXPECT_EQ(handlers.OnShowMessage("x", "", 0), S_OK);
    EXPECT_EQ(handlers.OnTranslateAccelerator(nullptr), S_FALSE);
    EXPECT_EQ(handlers.OnGetOverrideKeyPath(&key, 0), E_NOTIMPL);
}

}  // namespace
}  // namespace kf
