// The MQTT outlet's own schedule, on the virtual clock against a real
// broker: nothing runs while MQTT is off, the tries at a broker that is
// away wait 1 s doubling to 60 s, and a connection needs no timer of ours.
#include "core/plugins.h"
#include "core/said.h"
#include "events/mqttoutlet.h"
#include "events/pushtransport.h"
#include "support/mqttbroker.h"
#include "support/virtualclock.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

class TstMqttOutlet : public QObject {
    Q_OBJECT
private slots:
    void backOff();
    void withoutThePlugin_data();
    void withoutThePlugin();
};

void TstMqttOutlet::backOff() {
    VirtualClock clock;
    int fired = 0;
    clock.setWatch([&fired](const Timer *) { ++fired; });
    MqttOutlet outlet(clock);
    QStringList lines;
    connect(&outlet, &MqttOutlet::logLine, this, [&lines](const QString &text) { lines << text; });
    const auto hour = [&] {
        fired = 0;
        clock.advance(3600'000);
        return fired;
    };

    outlet.configure({});
    QVERIFY(!outlet.isOn());
    QCOMPARE(hour(), 0);

    const quint16 port = MqttBroker::freePort();
    MqttOutlet::Config config;
    config.url = QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
    config.prefix = QStringLiteral("homeassistant");
    config.name = QStringLiteral("one");
    config.discovery = QStringLiteral("device");
    outlet.configure(config);
    QVERIFY(outlet.isOn());
    for (const qint64 wait : {1'000, 2'000, 4'000, 8'000, 16'000, 32'000, 60'000, 60'000}) {
        QTRY_COMPARE(outlet.retryDueMs(), wait);
        clock.advance(wait);
    }
    QTRY_COMPARE(outlet.retryDueMs(), 60'000);
    // The broker away is said once a minute at most, however often it is tried.
    QCOMPARE(lines.filter(QStringLiteral("not reached")).size(), 4);  // at 0, 63, 123 and 183 s

    MqttBroker broker(MqttBroker::Plain, port);
    QVERIFY(broker.ready());
    clock.advance(60'000);
    QTRY_VERIFY(!lines.isEmpty() &&
                lines.last().startsWith(said(Said::MqttConnected).arg(QStringLiteral("127.0.0.1"))));
    QCOMPARE(outlet.retryDueMs(), -1);
    // The keep-alive is the library's, on its own thread.
    QCOMPARE(hour(), 0);

    broker.stop();
    QTRY_COMPARE(outlet.retryDueMs(), 1'000);  // a connection starts the back-off afresh
    QVERIFY(lines.filter(QStringLiteral("MQTT broker lost")).size() == 1);
    outlet.configure({});
    QCOMPARE(outlet.retryDueMs(), -1);
    QCOMPARE(hour(), 0);
}

void TstMqttOutlet::withoutThePlugin_data() {
    QTest::addColumn<QString>("folder");  // what the plugin folder holds under the plugin's name
    QTest::addColumn<QString>("why");     // FILE for the plugin's path there
    QTest::newRow("nothing") << "nothing"
                             << "FILE not found";
    QTest::newRow("another kind of plugin")
        << "push" << QStringLiteral("FILE is a plugin for %1, not %2").arg(KLAXOR_PUSH_IID, KLAXOR_MQTT_IID);
}

// Said once, as a warning naming the file and what is wrong, however often
// the settings change; nothing is tried meanwhile.
void TstMqttOutlet::withoutThePlugin() {
    QFETCH(QString, folder);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(pluginFile(Plugin::Mqtt));
    if (folder == QStringLiteral("push"))
        QVERIFY(QFile::copy(QStringLiteral(KLAXOR_PLUGIN_DIR "/") + pluginFile(Plugin::Push), path));
    setPluginDirs({dir.path()});
    VirtualClock clock;
    MqttOutlet outlet(clock);
    QList<Phrase> warnings;
    QStringList lines;
    connect(&outlet, &MqttOutlet::warning, this, [&warnings](const Phrase &text) { warnings << text; });
    connect(&outlet, &MqttOutlet::logLine, this, [&lines](const QString &text) { lines << text; });
    MqttOutlet::Config config;
    config.url = QStringLiteral("mqtt://127.0.0.1:%1").arg(MqttBroker::freePort());
    config.name = QStringLiteral("one");
    outlet.configure(config);
    config.name = QStringLiteral("two");
    outlet.configure(config);
    clock.advance(120'000);
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    QCOMPARE(warnings.size(), 1);
    why.replace(QStringLiteral("FILE"), path);
    QVERIFY2(warnings[0].source().startsWith(said(Said::MqttNotStarted).arg(why).source()),
             qPrintable(warnings[0].source()));
    QCOMPARE(lines, QStringList{});
    QCOMPARE(outlet.retryDueMs(), -1);
}

QTEST_GUILESS_MAIN(TstMqttOutlet)
#include "tst_mqttoutlet.moc"
