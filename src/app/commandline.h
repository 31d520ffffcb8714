#pragma once
// The command line both programs share: --help, --version, --settings DIR,
// --debug, --show-settings.
// Parsed before any application object exists, so --help and --version
// answer without a display, and a usage error touches nothing.

#include <QString>

namespace klaxor {

struct CommandLine {
    QString settingsDir;  // empty: the user's own store
    bool debug = false;   // every klaxor.* trace on, at debug

    // The store file: Klaxor.conf in the settings folder, or empty for the user's.
    QString storePath() const;
};

// Ends the process after --help, --version or --show-settings (status 0) and on a usage
// error or a settings folder that cannot be made (status 2, one line on
// standard error); otherwise returns what the line asked for.
CommandLine parseCommandLine(int argc, char *argv[], const QString &description);

}  // namespace klaxor
