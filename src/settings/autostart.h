#pragma once
// The desktop's autostart entry for Klaxor (the freedesktop autostart
// folder): written while "Start at login" is on, removed when it goes off.

#include <QString>
#include <QStringList>

namespace klaxor {

// $XDG_CONFIG_HOME/autostart/klaxor.desktop (~/.config where unset).
QString autostartPath();
// The entry that starts command (program and arguments) at login.
QByteArray autostartEntry(const QStringList &command);
// Writes the entry, or removes it; false if that could not be done.
bool setAutostart(bool on, const QStringList &command);
// This program as it runs now, on the settings folder of storePath when
// that is not the user's own.
QStringList launchCommand(const QString &storePath);

}  // namespace klaxor
