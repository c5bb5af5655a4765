#include <gtest/gtest.h>

#include "platform/uilanguage.h"

namespace kf {
namespace {

TEST(UiLanguage, EnglishOnlyWhenTheMessagesLocaleSaysEnglish) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool chinese;
    };
    const Case cases[] = {
        {"", "", "", "", true},  // nothing set: the C locale
        {"", "", "", "C", true},
        {"", "", "", "C.UTF-8", true},
        {"", "", "", "POSIX", true},
        {"", "", "", "zh_CN.UTF-8", true},
        {"", "", "", "en_US.UTF-8", false},
        {"", "", "", "en", false},
        {"", "", "", "en_GB@euro", false},
        {"", "", "", "de_DE.UTF-8", true},              // no English there: the program's own
        {"", "", "", "eo.UTF-8", true},                 // "en" only as a whole language code
        {"", "", "en_US.UTF-8", "zh_CN.UTF-8", false},  // LC_MESSAGES before LANG
        {"", "zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", true},  // LC_ALL before both
        {"en_GB:zh_CN", "", "", "zh_CN.UTF-8", false},            // LANGUAGE before the locale
        {"zh_CN:en", "", "", "en_US.UTF-8", true},
        {"fr:de:en_US", "", "", "zh_CN.UTF-8", false},  // languages without texts passed over
        {"fr", "", "", "en_US.UTF-8", false},           // none of the list: the locale
        {"en_US", "", "", "C", true},                   // gettext ignores LANGUAGE under C
        {"en_US", "", "", "", true},
        {"::en::", "", "", "zh_CN", false},  // empty members of the list
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpeaksChineseFor(QString::fromLatin1(c.language), QString::fromLatin1(c.lcAll),
                                   QString::fromLatin1(c.lcMessages), QString::fromLatin1(c.lang)),
                  c.chinese)
            << "LANGUAGE=" << c.language << " LC_ALL=" << c.lcAll << " LC_MESSAGES=" << c.lcMessages
            << " LANG=" << c.lang;
    }
}

TEST(UiLanguage, LocaleOfEachLanguage) {
    EXPECT_EQ(LocaleFor(true).name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(LocaleFor(false).name(), QStringLiteral("en_US"));
}

TEST(UiLanguage, TheCoresEnglishStartsAsASentenceAndChineseStaysAsItIs) {
    EXPECT_EQ(AsSentence(QStringLiteral("recovery completed the flash")),
              QStringLiteral("Recovery completed the flash"));
    EXPECT_EQ(AsSentence(QStringLiteral("恢复模式完成了刷机")),
              QStringLiteral("恢复模式完成了刷机"));
    EXPECT_EQ(AsSentence(QString()), QString());
}

}  // namespace
}  // namespace kf
