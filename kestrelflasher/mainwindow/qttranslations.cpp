#include "mainwindow/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/trace.h"
#include "platform/uilanguage.h"

namespace kf {

namespace {

// Owned by the application: a translator must live as long as it shows texts.
bool Install(QCoreApplication* app, const QLocale& locale, const QString& name,
             const QString& folder) {
    auto* translator = new QTranslator(app);
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) {
        Trace(QStringLiteral("no %1 translation for %2 in %3\n").arg(name, locale.name(), folder));
        delete translator;
        return false;
    }
    app->installTranslator(translator);
    return true;
}

}  // namespace

bool InstallTranslations(QCoreApplication* app) {
    const bool chinese = UiSpeaksChinese();
    const QLocale locale = LocaleFor(chinese);
    QLocale::setDefault(locale);
    const bool qt = Install(app, locale, QStringLiteral("qtbase"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The program's texts are Chinese in the source: only English needs a catalogue.
    const bool own =
        chinese || Install(app, locale, QStringLiteral("kestrelflasher"), QStringLiteral(":/i18n"));
    Trace(QStringLiteral("window language: %1%2\n")
              .arg(locale.name(), own ? QString() : QStringLiteral(" (no translation)")));
    return qt && own;
}

}  // namespace kf
