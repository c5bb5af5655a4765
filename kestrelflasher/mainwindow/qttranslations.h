#pragma once

class QCoreApplication;

namespace kf {

// The window's language for the whole run (UiSpeaksChinese): the program's English texts when
// it speaks English, Qt's own dialogs (file chooser, message boxes) in the same language, and
// the default locale that the browser engine hands its pages. Before any window is made; false
// when a translation was missing.
bool InstallTranslations(QCoreApplication* app);

}  // namespace kf
