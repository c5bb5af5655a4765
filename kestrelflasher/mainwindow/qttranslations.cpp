#include "mainwindow/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/trace.h"

namespace kf {

QLocale QtDialogLocale(const QLocale& system, const QString& translationsFolder) {
    QTranslator probe;
    if (system.language() != QLocale::C &&
        probe.load(system, QStringLiteral("qtbase"), QStringLiteral("_"), translationsFolder)) {
        return system;
    }
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

bool InstallQtTranslations(QCoreApplication* app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale locale = QtDialogLocale(QLocale::system(), folder);
    // Owned by the application: they must live as long as it shows texts.
    auto* translator = new QTranslator(app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        Trace(QStringLiteral("no Qt translation for %1 in %2\n").arg(locale.name(), folder));
        delete translator;
        return false;
    }
    app->installTranslator(translator);
    return true;
}

}  // namespace kf
