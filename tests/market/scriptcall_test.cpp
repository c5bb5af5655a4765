/*
 * Checks the helpers that turn a function name and string arguments into a script call for the
 * page. BuildScriptCall returns an empty string whenever IsScriptIdentifier refuses the name, and
 * otherwise quotes each argument as a literal.
 */
#include "market/scriptcall.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace kf {
namespace {

TEST(ScriptCall, OnlyPlainIdentifiersAreFunctionNames) {
    for (const QString name : {"downSoft", "_x", "$", "a1_$"}) {
        EXPECT_TRUE(IsScriptIdentifier(name)) << name.toStdString();
        EXPECT_FALSE(BuildScriptCall(name, {}).isEmpty());
    }
    // Refused names: empty, a leading digit, blanks, dots, punctuation or calls, reserved words,
    // non-ASCII letters and a 300-character name.
    for (const QString& name :
         QStringList{"", "1a", "a b", "a.b", "a;alert(1)", "alert('x')", "a\n", "function",
                     "typeof", QString::fromUtf8("名字"), QString(300, 'a')}) {
        EXPECT_FALSE(IsScriptIdentifier(name)) << name.toStdString();
        EXPECT_TRUE(BuildScriptCall(name, {"x"}).isEmpty());
    }
}

TEST(ScriptCall, QuotedStringsReadBackExactlyAndStayAscii) {
    const QString nasty[] = {
        "",
        "plain",
        "q\"uo'te\\back\\\\",
        "</script><script>alert(1)</script>",
        QString::fromUtf8("line\u2028para\u2029end"),
        QString::fromUtf8("emoji 😀 中文 @ a@b"),
        QString("ctl\n\r\t") + QChar(0) + QChar(0x1F) + QChar(0x7F),
    };
    // Each quoted text must be printable ASCII with no "</", so it cannot end a script element.
    // Wrapped in brackets, it must still parse as JSON back to the exact original, including
    // U+2028, U+2029 and control characters.
    for (const QString& text : nasty) {
        const QString quoted = JsonQuote(text);
        SCOPED_TRACE(quoted.toStdString());
        for (const QChar c : quoted) {
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F);
        }
        EXPECT_FALSE(quoted.contains("</"));
        const QJsonDocument doc = QJsonDocument::fromJson(("[" + quoted + "]").toUtf8());
        ASSERT_TRUE(doc.isArray());
        EXPECT_EQ(doc.array().at(0).toString(), text);
    }
}

TEST(ScriptCall, ArgumentsGoInOrderAsLiterals) {
    const QString call = BuildScriptCall("downSoft", {"a", "b\")//"});
    EXPECT_TRUE(call.contains("downSoft(\"a\", \"b\\\")//\")")) << call.toStdString();
}

}  // namespace
}  // namespace kf
