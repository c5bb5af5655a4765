/*
 * Decides once per process whether the window speaks Chinese, from the gettext-style environment
 * variables, and maps that choice to a Qt locale. SpeaksChineseFor takes the effective locale from
 * LC_ALL, then LC_MESSAGES, then LANG. Unless that locale is C or POSIX, it first consults
 * LANGUAGE's list, and otherwise falls back to the locale itself. Anything but English counts as
 * Chinese.
 */
#include "platform/uilanguage.h"

#include <QStringList>

namespace kf {

namespace {

enum class Speech { Chinese, English, Other };

// "en", "en_GB.UTF-8", "en@quot"; "C" and "POSIX" are nobody's language.
Speech SpeechOf(const QString& name) {
    // A code matches only as a whole word: "en" matches "en_GB.UTF-8" and "en@quot" but not "eng",
    // and "zh" matches "zh-Hans".
    const auto is = [&name](QLatin1String code) {
        return name.startsWith(code) &&
               (name.size() == code.size() || QStringLiteral("_.@-").contains(name[code.size()]));
    };
    if (is(QLatin1String("en"))) {
        return Speech::English;
    }
    if (is(QLatin1String("zh"))) {
        return Speech::Chinese;
    }
    return Speech::Other;
}

}  // namespace

bool SpeaksChineseFor(const QString& language, const QString& lcAll, const QString& lcMessages,
                      const QString& lang) {
    QString locale = !lcAll.isEmpty() ? lcAll : !lcMessages.isEmpty() ? lcMessages : lang;
    const bool plainC = locale.isEmpty() || locale == QLatin1String("C") ||
                        locale.startsWith(QLatin1String("C.")) || locale == QLatin1String("POSIX");
    if (!plainC) {
        // The first language of the list that the program speaks wins; the others have no
        // translation here and are passed over, as gettext passes over a missing catalogue.
        for (const QString& name : language.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const Speech speech = SpeechOf(name);
            if (speech != Speech::Other) {
                return speech == Speech::Chinese;
            }
        }
    }
    // The fallback gives Other for "C", an empty value, "POSIX" or "fr_FR", so only an English
    // locale yields false.
    return SpeechOf(locale) != Speech::English;
}

bool UiSpeaksChinese() {
    static const bool chinese =
        SpeaksChineseFor(qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LC_ALL"),
                         qEnvironmentVariable("LC_MESSAGES"), qEnvironmentVariable("LANG"));
    return chinese;
}

QLocale LocaleFor(bool chinese) {
    return chinese ? QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China)
                   : QLocale(QLocale::English, QLocale::UnitedStates);
}

QLocale UiLocale() {
    return LocaleFor(UiSpeaksChinese());
}

QString AsSentence(const QString& text) {
    QString sentence = text;
    if (!sentence.isEmpty()) {
        // Only the first character is raised: "install failed" becomes "Install failed".
        sentence[0] = sentence[0].toUpper();
    }
    return sentence;
}

}  // namespace kf
