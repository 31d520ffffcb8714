#pragma once
// The user's language: Klaxor's catalogue and Qt's own, for its standard
// buttons and the command line's headings, chosen by the locale.

#include <QLocale>
#include <QString>

namespace klaxor {

// Installs the catalogues for locale into the running application. Klaxor's
// is looked for in dir when given, else beside the program (the build's
// translations folder) and in the installed share/klaxor/translations. A
// language without a catalogue stays English. Returns the language loaded,
// "en" for none.
QString installTranslations(const QLocale &locale = QLocale(), const QString &dir = {});

// The language installTranslations() loaded: "de", "fr" or "en".
QString uiLanguage();

}  // namespace klaxor
