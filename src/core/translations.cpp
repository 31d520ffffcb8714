#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>
#include <memory>
#include <vector>

namespace klaxor {

namespace {
QString loaded = QStringLiteral("en");
// Kept here, not by the application: klaxor installs them twice, once for
// the command line, under an application that is gone by the second time.
std::vector<std::unique_ptr<QTranslator>> installed;

bool install(std::unique_ptr<QTranslator> translator) {
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    installed.push_back(std::move(translator));
    return true;
}
}  // namespace

QString installTranslations(const QLocale &locale, const QString &dir) {
    for (const auto &t : installed) QCoreApplication::removeTranslator(t.get());
    installed.clear();
    loaded = QStringLiteral("en");

    QStringList dirs;
    if (!dir.isEmpty()) {
        dirs << dir;
    } else {
        const QString bin = QCoreApplication::applicationDirPath();
        dirs << bin + QStringLiteral("/../translations") << bin + QStringLiteral("/../share/klaxor/translations");
    }
    auto own = std::make_unique<QTranslator>();
    bool found = false;
    for (const QString &d : std::as_const(dirs))
        if ((found = own->load(locale, QStringLiteral("klaxor"), QStringLiteral("_"), d))) break;
    // English is the source: no catalogue for it, and none of Qt's either.
    if (!found) return loaded;
    const QString language = QFileInfo(own->filePath()).completeBaseName().section(QLatin1Char('_'), 1, 1);
    if (!install(std::move(own))) return loaded;
    loaded = language;
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        install(std::move(qt));
    return loaded;
}

QString uiLanguage() { return loaded; }

}  // namespace klaxor
