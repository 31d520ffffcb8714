#pragma once
// The one loader of Klaxor's plugins: push's sending, the phone-number
// rules, the MQTT client. Each is a library not every Klaxor wants, loaded
// when its feature is first used; the build names their files. A plugin
// missing, or one that does not load, is a problem named with its file and
// what is wrong, for the feature to say with how it falls back.

#include "core/said.h"

#include <QLibrary>
#include <QObject>
#include <QString>
#include <QStringList>

namespace klaxor {

enum class Plugin { Push, PhoneNumber, Mqtt, Sip };

struct PluginLoad {
    enum class Problem { None, Missing, NotLoaded, WrongInterface };
    QObject *instance = nullptr;  // the plugin's root object, kept loaded
    Problem problem = Problem::None;
    Phrase why;  // the file and what is wrong with it; empty when loaded
};

// Interface ids, beside each interface, are "org.klaxor.<Name>/<version>":
// a plugin made for another interface, or another version of it, does not
// load.

// The file's name as the build makes it ("libklaxorpush.so").
QString pluginFile(Plugin plugin);
// Where plugins are looked for, in order: the folders set below, else
// those the environment's KLAXOR_PLUGIN_PATH names (colon-separated), else
// the programs' own folder (a build tree) and the folder installed to.
QStringList pluginDirs();
// For tests: these folders and no others; none goes back to the above.
void setPluginDirs(const QStringList &dirs);
// The plugin's root object when the first file of its name found holds a
// plugin for iid; else the problem.
PluginLoad loadPlugin(Plugin plugin, const char *iid, QLibrary::LoadHints hints = {});

}  // namespace klaxor
