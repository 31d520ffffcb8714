/*
 * Builds the desktop entry that starts the program at login and puts it in the user's autostart
 * folder or takes it away. launchCommand() gives the program and its arguments, autostartEntry()
 * quotes each into the Exec line, and setAutostart() writes the result. No state is kept here:
 * whether the file exists is the whole setting.
 */
#include "autostart.h"

#include "settings/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace klaxor {

namespace {

// One argument of an Exec line, quoted as the desktop entry format asks,
// then escaped as any of its string values is.
QString execArgument(const QString &argument) {
    static const QString plain =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-=,:@");
    QString quoted;
    // An empty argument has to be written as a pair of quotes, or it would vanish between two
    // spaces.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (!plain.contains(c)) needsQuotes = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += QLatin1Char('\\');
        quoted += c;
    }
    if (needsQuotes) quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Has to follow the quoting, so the backslashes added there are doubled too: a$b becomes
    // "a\$b" and is written as "a\\$b".
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A single percent sign would start a field code in an Exec line.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

}  // namespace

QString autostartPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/klaxor.desktop");
}

QByteArray autostartEntry(const QStringList &command) {
    QStringList exec;
    for (const QString &argument : command) exec.append(execArgument(argument));
    return QByteArrayLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Klaxor!\n"
                             "Comment=Pages you when the modem line rings\n"
                             "Exec=") +
           exec.join(QLatin1Char(' ')).toUtf8() +
           QByteArrayLiteral("\n"
                             "Icon=klaxor\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n");
}

bool setAutostart(bool on, const QStringList &command) {
    const QString path = autostartPath();
    // An entry that is already absent counts as success.
    if (!on) return !QFileInfo::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // A failed write needs no check here: QSaveFile remembers it and commit() then returns false,
    // leaving an existing entry as it was.
    file.write(autostartEntry(command));
    return file.commit();
}

QStringList launchCommand(const QString &storePath) {
    QStringList command{QCoreApplication::applicationFilePath()};
    const QFileInfo store(storePath);
    // Compared as absolute paths, so a relative storePath to the default store adds no argument.
    if (store.absoluteFilePath() != QFileInfo(defaultStorePath()).absoluteFilePath())
        command << QStringLiteral("--settings") << store.absolutePath();
    return command;
}

}  // namespace klaxor
