// The one plugin loader: each plugin found, missing, not a plugin at all,
// or a plugin of another kind under its name, in a folder of the test's
// own; and the interface ids in their one style.
#include "core/plugins.h"
#include "engine/numbers.h"
#include "events/mqtttransport.h"
#include "events/pushtransport.h"
#include "lines/sip/sipstack.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace klaxor;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(klaxor::Plugin)

namespace {

const char *iidOf(Plugin plugin) {
    switch (plugin) {
    case Plugin::Push: return KLAXOR_PUSH_IID;
    case Plugin::PhoneNumber: return KLAXOR_PHONENUMBER_IID;
    case Plugin::Mqtt: return KLAXOR_MQTT_IID;
    case Plugin::Sip: return KLAXOR_SIP_IID;
    }
    return "";
}

// Another plugin than this one, to stand under its name.
Plugin otherThan(Plugin plugin) { return plugin == Plugin::Push ? Plugin::Mqtt : Plugin::Push; }

QString built(Plugin plugin) { return QStringLiteral(KLAXOR_PLUGIN_DIR "/") + pluginFile(plugin); }

}  // namespace

class TstPlugins : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)}); }
    void load_data();
    void load();
    void interfaceIds_data();
    void interfaceIds();
    void searchPath();
};

void TstPlugins::load_data() {
    QTest::addColumn<Plugin>("plugin");
    QTest::addColumn<QString>("folder");  // what the folder holds under the plugin's name
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("why");  // with FILE for the plugin's path in the folder
    const QList<std::pair<const char *, Plugin>> plugins{
        {"push", Plugin::Push}, {"phone number", Plugin::PhoneNumber}, {"mqtt", Plugin::Mqtt}, {"sip", Plugin::Sip}};
    for (const auto &[name, plugin] : plugins) {
        QTest::addRow("%s, present", name) << plugin << "itself" << int(PluginLoad::Problem::None) << "";
        QTest::addRow("%s, missing", name)
            << plugin << "nothing" << int(PluginLoad::Problem::Missing) << "FILE not found";
        QTest::addRow("%s, not a plugin", name)
            << plugin << "text" << int(PluginLoad::Problem::NotLoaded) << "FILE not loaded: ";
        QTest::addRow("%s, a plugin of another kind", name)
            << plugin << "another" << int(PluginLoad::Problem::WrongInterface)
            << u"FILE is a plugin for %1, not %2"_s.arg(QLatin1StringView(iidOf(otherThan(plugin))),
                                                        QLatin1StringView(iidOf(plugin)));
    }
}

void TstPlugins::load() {
    QFETCH(Plugin, plugin);
    QFETCH(QString, folder);
    QFETCH(int, problem);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(pluginFile(plugin));
    if (folder == "itself"_L1) QVERIFY(QFile::copy(built(plugin), path));
    if (folder == "another"_L1) QVERIFY(QFile::copy(built(otherThan(plugin)), path));
    if (folder == "text"_L1) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a library\n");
    }
    setPluginDirs({dir.path()});
    const PluginLoad load = loadPlugin(plugin, iidOf(plugin), QLibrary::PreventUnloadHint);
    QCOMPARE(int(load.problem), problem);
    QCOMPARE(load.instance != nullptr, problem == int(PluginLoad::Problem::None));
    // Named with its file, and what is wrong with it.
    why.replace(u"FILE"_s, path);
    if (why.isEmpty())
        QVERIFY(load.why.isEmpty());
    else
        QVERIFY2(load.why.source().startsWith(why), qPrintable(load.why.source()));
}

void TstPlugins::interfaceIds_data() {
    QTest::addColumn<QString>("iid");
    QTest::newRow("push") << QString::fromLatin1(KLAXOR_PUSH_IID);
    QTest::newRow("phone number") << QString::fromLatin1(KLAXOR_PHONENUMBER_IID);
    QTest::newRow("mqtt") << QString::fromLatin1(KLAXOR_MQTT_IID);
    QTest::newRow("sip") << QString::fromLatin1(KLAXOR_SIP_IID);
}

void TstPlugins::interfaceIds() {
    QFETCH(QString, iid);
    QVERIFY2(QRegularExpression(u"^org\\.klaxor\\.[A-Z][A-Za-z]*/[1-9][0-9]*$"_s).match(iid).hasMatch(),
             qPrintable(iid));
}

void TstPlugins::searchPath() {
    // Without folders set, the environment's names them, in place of the
    // programs' own: how a test points a program at an empty folder.
    setPluginDirs({});
    qputenv("KLAXOR_PLUGIN_PATH", "/nowhere/a:/nowhere/b");
    QCOMPARE(pluginDirs(), (QStringList{"/nowhere/a", "/nowhere/b"}));
    const PluginLoad load = loadPlugin(Plugin::Push, KLAXOR_PUSH_IID);
    QCOMPARE(load.problem, PluginLoad::Problem::Missing);
    QCOMPARE(load.why.source(), u"/nowhere/a/libklaxorpush.so, /nowhere/b/libklaxorpush.so not found"_s);
    qunsetenv("KLAXOR_PLUGIN_PATH");
    QCOMPARE(pluginDirs().value(0), QCoreApplication::applicationDirPath());
}

QTEST_GUILESS_MAIN(TstPlugins)
#include "tst_plugins.moc"
