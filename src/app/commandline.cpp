#include "commandline.h"

#include "core/version.h"
#include "settings/store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace klaxor {

namespace {

[[noreturn]] void usageError(const QString &program, const QString &why) {
    const QString text = QCoreApplication::translate("klaxor", "%1: %2 (see %1 --help)").arg(program, why);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::exit(2);
}

[[noreturn]] void answer(const QString &text) {
    std::fputs(qPrintable(text), stdout);
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace

QString CommandLine::storePath() const {
    return settingsDir.isEmpty() ? QString() : QDir(settingsDir).filePath(QStringLiteral("Klaxor.conf"));
}

CommandLine parseCommandLine(int argc, char *argv[], const QString &description) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QString program = arguments.isEmpty() ? QStringLiteral("klaxor") : QFileInfo(arguments.first()).fileName();

    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    // Our own --help and --version: the parser's ask for an application object.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QCoreApplication::translate("klaxor", "Show this help and end."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QCoreApplication::translate("klaxor", "Show the version and end."));
    const QCommandLineOption settings(
        QStringLiteral("settings"),
        QCoreApplication::translate("klaxor",
                                    "Use the settings folder DIR (the one that holds Klaxor.conf, made if missing); "
                                    "the history is kept there too."),
        QStringLiteral("DIR"));
    const QCommandLineOption debug(
        QStringLiteral("debug"),
        QCoreApplication::translate("klaxor", "Write traces of the port and of each page to standard error (every "
                                              "klaxor.* logging category at debug; QT_LOGGING_RULES can narrow it)."));
    const QCommandLineOption show(
        QStringLiteral("show-settings"),
        QCoreApplication::translate("klaxor", "Show every setting as Klaxor reads it from the settings file, "
                                              "marking those the file lacks, and end."));
    parser.addOptions({help, version, settings, debug, show});

    if (!parser.parse(arguments)) usageError(program, parser.errorText());
    if (parser.isSet(help)) {
        // The parser names the program as it was started, path and all, or
        // without an application object not at all.
        QString text = parser.helpText();
        const QString started = QCoreApplication::instance() ? QCoreApplication::arguments().constFirst()
                                                             : QStringLiteral("<executable_name>");
        if (const qsizetype at = text.indexOf(started); at >= 0) text.replace(at, started.size(), program);
        answer(text);
    }
    if (parser.isSet(version)) answer(QStringLiteral("%1 %2\n").arg(program, QLatin1String(kVersion)));
    if (!parser.positionalArguments().isEmpty())
        usageError(program, QCoreApplication::translate("klaxor", "unexpected argument \"%1\"")
                                .arg(parser.positionalArguments().first()));

    CommandLine line;
    line.debug = parser.isSet(debug);
    if (parser.isSet(settings)) {
        const QString dir = parser.value(settings);
        if (dir.isEmpty()) usageError(program, QCoreApplication::translate("klaxor", "--settings wants a folder"));
        if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())
            usageError(program, QCoreApplication::translate("klaxor", "cannot create the settings folder %1").arg(dir));
        line.settingsDir = QDir(dir).absolutePath();
    }
    if (parser.isSet(show)) answer(describeStore(SettingsStore(line.storePath())));
    return line;
}

}  // namespace klaxor
