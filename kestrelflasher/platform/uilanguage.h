#pragma once

#include <QLocale>
#include <QString>

namespace kf {

// The one decision of the window's language: Chinese, the program's own, or English. The
// messages locale is read as gettext reads it: LANGUAGE's list first (unless the locale is C),
// then LC_ALL, LC_MESSAGES, LANG. Only English turns the window to English.
bool UiSpeaksChinese();

// The same decision from the given values (empty: not set).
bool SpeaksChineseFor(const QString& language, const QString& lcAll, const QString& lcMessages,
                      const QString& lang);

// zh_CN or en_US: the locale Qt's own dialogs, numbers and the browser's pages follow.
QLocale LocaleFor(bool chinese);

// The core's English is worded for the command line, in lower case; a line the window shows
// starts as a sentence does. Chinese text is unchanged.
QString AsSentence(const QString& text);
QLocale UiLocale();

}  // namespace kf
