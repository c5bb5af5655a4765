#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace kf {

// The locale whose texts Qt's own dialogs (file chooser, message boxes) show: the system's when
// Qt has a translation for it, else Chinese, the language of the program itself.
QLocale QtDialogLocale(const QLocale& system, const QString& translationsFolder);

// Loads Qt's translations for that locale into the application; false when none was found.
bool InstallQtTranslations(QCoreApplication* app);

}  // namespace kf
