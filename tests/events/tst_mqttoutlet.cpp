// The MQTT outlet's own schedule, on the virtual clock against a real
// broker: nothing runs while MQTT is off, the tries at a broker that is
// away wait 1 s doubling to 60 s, and a connection needs no timer of ours.
#include "core/plugins.h"
#include "core/said.h"
#include "events/mqttoutlet.h"
#include "events/pushtransport.h"
#include "settings/keys.h"
#include "settings/mqttaddress.h"
#include "settings/secrets.h"
#include "support/mqttbroker.h"
#include "support/rig.h"
#include "support/virtualclock.h"
#include "wiring/wiring.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace klaxor;
using namespace klaxor::test;

class TstMqttOutlet : public QObject {
    Q_OBJECT
private slots:
    void backOff();
    void withoutThePlugin_data();
    void withoutThePlugin();
    void brokerAddress_data();
    void brokerAddress();
    void notStartedOnce();
    void noConnack();
    void keepAliveMissed();
    void heldWhileAway();
    void commandPayloads_data();
    void commandPayloads();
    void commandFlood();
    void connectedReachesALateLog();
    void noGhosts_data();
    void noGhosts();

private:
    static MqttOutlet::Config config(const QString &url, bool commands = false) {
        MqttOutlet::Config c;
        c.url = url;
        c.prefix = QStringLiteral("homeassistant");
        c.name = QStringLiteral("one");
        c.discovery = QStringLiteral("device");
        c.commands = commands;
        return c;
    }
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

void TstMqttOutlet::brokerAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");  // empty: not usable
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("why");  // a Said, when not usable
    QTest::newRow("mqtt") << "mqtt://broker.lan:1884"
                          << "broker.lan" << 1884 << false << 0;
    QTest::newRow("mqtt, default port") << "mqtt://broker.lan"
                                        << "broker.lan" << 1883 << false << 0;
    QTest::newRow("mqtts, default port") << "mqtts://broker.lan"
                                         << "broker.lan" << 8883 << true << 0;
    QTest::newRow("bare host and port") << "127.0.0.1:18883"
                                        << "127.0.0.1" << 18883 << false << 0;
    QTest::newRow("bare name") << " broker.lan "
                               << "broker.lan" << 1883 << false << 0;
    QTest::newRow("bare name and port") << "localhost:1884"
                                        << "localhost" << 1884 << false << 0;
    QTest::newRow("another scheme") << "http://x"
                                    << "" << 0 << false << int(Said::MqttNotAUrl);
    QTest::newRow("no host") << "mqtt://"
                             << "" << 0 << false << int(Said::MqttNotAUrl);
    QTest::newRow("bad port") << "broker.lan:99999"
                              << "" << 0 << false << int(Said::MqttNotAUrl);
    QTest::newRow("credentials") << "mqtt://user:PW@host"
                                 << "" << 0 << false << int(Said::MqttCredentialsInUrl);
    QTest::newRow("bare credentials") << "user:PW@host:1883"
                                      << "" << 0 << false << int(Said::MqttCredentialsInUrl);
}

void TstMqttOutlet::brokerAddress() {
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QFETCH(int, why);
    Phrase reason;
    const std::optional<MqttAddress> broker = parseMqttAddress(text, &reason);
    QCOMPARE(broker.has_value(), !host.isEmpty());
    if (broker) {
        QCOMPARE(broker->host, host);
        QCOMPARE(broker->port, port);
        QCOMPARE(broker->tls, tls);
    } else {
        QCOMPARE(reason, said(Said(why)));
    }
    // A password in the address is never shown.
    QVERIFY(!secrets::shown(u"mqtt", text).contains(QStringLiteral("PW")));
}

// A broker that cannot be used is said once, however often the settings
// are read again.
void TstMqttOutlet::notStartedOnce() {
    VirtualClock clock;
    MqttOutlet outlet(clock);
    QStringList lines;
    connect(&outlet, &MqttOutlet::logLine, this, [&lines](const QString &text) { lines << text; });
    outlet.configure(config(QStringLiteral("http://x")));
    outlet.configure(config(QStringLiteral("http://x")));
    QTRY_COMPARE(lines.size(), 1);
    QTest::qWait(100);
    QCOMPARE(lines, QStringList{said(Said::MqttNotStarted).arg(said(Said::MqttNotAUrl)).shown()});
    QVERIFY(!outlet.isOn());
    // Events are not kept for a broker that will never be.
    outlet.publishEvent(Event{QStringLiteral("started"), clock.now()});
    QCOMPARE(outlet.held(), 0);
}

// A "broker" that takes the connection and says nothing: left after 10 s,
// with the reason, and tried afresh.
void TstMqttOutlet::noConnack() {
    VirtualClock clock;
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> taken;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection()) taken << s;
    });
    MqttOutlet outlet(clock);
    QStringList lines;
    connect(&outlet, &MqttOutlet::logLine, this, [&lines](const QString &text) { lines << text; });
    outlet.configure(config(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())));
    QTRY_COMPARE(taken.size(), 1);
    QCOMPARE(outlet.retryDueMs(), -1);
    clock.advance(MqttOutlet::kConnackMs - 1);
    QCOMPARE(lines, QStringList());
    clock.advance(1);
    QTRY_COMPARE(lines, QStringList{said(Said::MqttNotReached).arg(said(Said::MqttNoConnack)).shown()});
    QCOMPARE(outlet.retryDueMs(), MqttOutlet::kFirstRetryMs);
    clock.advance(MqttOutlet::kFirstRetryMs);
    QTRY_COMPARE(taken.size(), 2);
    QVERIFY(!outlet.isConnected());
}

// A broker that freezes: said as lost, in the words of a missed keep-alive,
// by the library's count alone: the virtual clock never moves, so no timer
// of ours has a part in it. The library counts two keep-alives (10 s) on
// its own clock, in whole seconds, from the last packet out; the wait only
// ends a run whose verdict never comes, and holds no window of time.
void TstMqttOutlet::keepAliveMissed() {
    VirtualClock clock;
    MqttBroker broker;
    QVERIFY(broker.ready());
    MqttOutlet outlet(clock);
    const QString lost = said(Said::MqttLost).arg(said(Said::MqttKeepAliveMissed)).shown();
    QElapsedTimer sinceConnected;
    qint64 lostAfterMs = -1;
    connect(&outlet, &MqttOutlet::connectionChanged, this, [&](bool up) {
        if (up) sinceConnected.start();
    });
    QStringList lines;
    connect(&outlet, &MqttOutlet::logLine, this, [&](const QString &text) {
        lines << text;
        if (text == lost && lostAfterMs < 0 && sinceConnected.isValid()) lostAfterMs = sinceConnected.elapsed();
    });
    MqttOutlet::Config c = config(broker.url());
    c.keepAliveSecs = 5;  // the library's least
    outlet.configure(c);
    QTRY_VERIFY(outlet.isConnected());
    QVERIFY(::kill(pid_t(broker.pid()), SIGSTOP) == 0);
    // Thawed however the test ends, so that it ends when asked.
    const auto thaw = qScopeGuard([&broker] { ::kill(pid_t(broker.pid()), SIGCONT); });
    QTRY_VERIFY2_WITH_TIMEOUT(lines.contains(lost), qPrintable(lines.join(u'\n')), 60'000);
    QVERIFY(!outlet.isConnected());
    // Not before a whole keep-alive had passed since the connection's last
    // packet, which went out after it was said connected: a ping went
    // unanswered first. (A busy machine only makes the verdict later.)
    QVERIFY2(lostAfterMs >= c.keepAliveSecs * 1000, qPrintable(QString::number(lostAfterMs)));
}

// Events while the broker is away wait for it, the last 100 with their
// own times, in order; the drops are said.
void TstMqttOutlet::heldWhileAway() {
    VirtualClock clock;
    const quint16 port = MqttBroker::freePort();
    MqttOutlet outlet(clock);
    QStringList lines;
    connect(&outlet, &MqttOutlet::logLine, this, [&lines](const QString &text) { lines << text; });
    outlet.configure(config(QStringLiteral("mqtt://127.0.0.1:%1").arg(port)));
    QTRY_COMPARE(outlet.retryDueMs(), MqttOutlet::kFirstRetryMs);
    const int sent = MqttOutlet::kOutboxMax + 5;
    QStringList times;
    for (int i = 1; i <= sent; ++i) {
        outlet.publishEvent(Event{QStringLiteral("page-failed"), clock.now(), QString::number(i)});
        times << isoTime(clock.now());
        clock.advance(1000);
    }
    QCOMPARE(outlet.held(), MqttOutlet::kOutboxMax);
    MqttBroker broker(MqttBroker::Plain, port);
    QVERIFY(broker.ready());
    auto sub = broker.subscribe({QStringLiteral("klaxor/one/event")});
    QTest::qWait(300);  // the subscriber in place
    // A try may be on its way: once it has failed, the next is due; moved
    // to it alone, so that the try's own wait for an answer does not run out.
    QTRY_VERIFY(outlet.retryDueMs() > 0);
    clock.advance(clock.nextDueInMs());
    QTRY_VERIFY2(outlet.isConnected(), qPrintable(lines.join(u'\n')));
    QTRY_COMPARE(outlet.held(), 0);
    QVERIFY(lines.contains(said(Said::MqttOutboxFull).arg(5).shown()));
    for (int i = 6; i <= sent; ++i) {
        const QString line = sub->next(5000);
        const QJsonObject o = QJsonDocument::fromJson(line.section(u' ', 2).toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("text")).toString(), QString::number(i));
        QCOMPARE(o.value(QStringLiteral("time")).toString(), times[i - 1]);
    }
}

void TstMqttOutlet::commandPayloads_data() {
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("command");  // empty: ignored
    QTest::newRow("suspended ON") << "suspended" << QByteArray("ON") << "suspend";
    QTest::newRow("suspended OFF, spaced") << "suspended" << QByteArray("  OFF\n") << "enable";
    QTest::newRow("test PRESS") << "test" << QByteArray("PRESS") << "test";
    QTest::newRow("enable, empty") << "enable" << QByteArray() << "enable";
    QTest::newRow("ON and 10 MB of spaces") << "suspended" << QByteArray("ON") + QByteArray(10 << 20, ' ') + "x"
                                            << "";
    QTest::newRow("ON and 62 spaces, then more") << "suspended" << QByteArray("ON") + QByteArray(62, ' ') + "OFF"
                                                 << "";
    QTest::newRow("ONE") << "suspended" << QByteArray("ONE") << "";
    QTest::newRow("enable, another word") << "enable" << QByteArray("x") << "";
}

// A command's payload is one of its words, whole, or it is no command.
void TstMqttOutlet::commandPayloads() {
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    QFETCH(QString, command);
    VirtualClock clock;
    MqttBroker broker;
    QVERIFY(broker.ready());
    MqttOutlet outlet(clock);
    QStringList commands;
    QStringList lines;
    connect(&outlet, &MqttOutlet::commanded, this, [&commands](const QString &c) { commands << c; });
    connect(&outlet, &MqttOutlet::logLine, this, [&lines](const QString &text) { lines << text; });
    outlet.configure(config(broker.url(), true));
    QTRY_VERIFY(outlet.isConnected());
    QTest::qWait(200);  // subscribed
    QVERIFY(broker.publish(QStringLiteral("klaxor/one/command/") + topic, payload));
    // A last one that is always obeyed: what came before it has been judged.
    QVERIFY(broker.publish(QStringLiteral("klaxor/one/command/suspend"), "PRESS"));
    QTRY_COMPARE(commands.size(), command.isEmpty() ? 1 : 2);
    QCOMPARE(commands.takeLast(), QStringLiteral("suspend"));
    QCOMPARE(commands, command.isEmpty() ? QStringList() : QStringList{command});
    if (command.isEmpty())
        QVERIFY2(lines.filter(said(Said::MqttCommandIgnored).arg(said(Said::MqttUnknown), topic)).size() == 1,
                 qPrintable(lines.join(u'\n')));
}

// A flood of valid commands: a few a second, and one line for the rest.
void TstMqttOutlet::commandFlood() {
    VirtualClock clock;
    MqttBroker broker;
    QVERIFY(broker.ready());
    MqttOutlet outlet(clock);
    int obeyed = 0;
    QStringList lines;
    connect(&outlet, &MqttOutlet::commanded, this, [&obeyed] { ++obeyed; });
    connect(&outlet, &MqttOutlet::logLine, this, [&lines](const QString &text) { lines << text; });
    outlet.configure(config(broker.url(), true));
    QTRY_VERIFY(outlet.isConnected());
    QTest::qWait(200);
    QProcess flood;
    flood.start(QStringLiteral("mosquitto_pub"),
                {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                 QString::number(broker.port()), QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                 QStringLiteral("klaxor/one/command/suspended"), QStringLiteral("-l")});
    QVERIFY(flood.waitForStarted());
    for (int i = 0; i < 2000; ++i) flood.write(i % 2 ? "ON\n" : "OFF\n");
    flood.closeWriteChannel();
    QVERIFY(flood.waitForFinished(20000));
    const QString tooMany = said(Said::MqttCommandIgnored).arg(said(Said::MqttTooMany), QStringLiteral("suspended"));
    QTRY_VERIFY(lines.contains(tooMany));
    QTest::qWait(500);
    // The virtual clock stood still: one second's worth.
    QCOMPARE(obeyed, MqttOutlet::kCommandsPerSecond);
    QCOMPARE(lines.count(tooMany), 1);
    clock.advance(1000);
    QVERIFY(broker.publish(QStringLiteral("klaxor/one/command/suspended"), "ON"));
    QTRY_COMPARE(obeyed, MqttOutlet::kCommandsPerSecond + 1);
}

// The desktop's log window comes after its splash, once the program's parts
// are made: "MQTT connected" and "started" still reach it and the broker.
void TstMqttOutlet::connectedReachesALateLog() {
    QTemporaryDir dir;
    MqttBroker broker;
    QVERIFY(broker.ready());
    const QString storePath = dir.filePath(QStringLiteral("Klaxor.conf"));
    {
        SettingsStore store(storePath);
        store.write(keys::mqtt.key(), broker.url());
        store.write(keys::mqttname.key(), QStringLiteral("one"));
        store.write(keys::comm.key(), QStringLiteral("4"));
        store.setPortDevice(4, dir.filePath(QStringLiteral("no-such-port")));
    }
    auto events = broker.subscribe({QStringLiteral("klaxor/one/event")});
    VirtualClock clock;
    FakeMessages messages;
    Wiring wiring(clock, messages, storePath);
    // What a splash's second or two gives a broker to answer in.
    QTest::qWait(500);
    QStringList log;
    connect(&wiring.engine, &Engine::logged, this, [&log](const QString &line) { log << line; });
    wiring.engine.runStartup();
    QTRY_VERIFY2(!log.filter(said(Said::MqttConnected).arg(QStringLiteral("127.0.0.1"))).isEmpty(),
                 qPrintable(log.join(u'\n')));
    const QString started = events->next(5000);
    QVERIFY2(started.contains(QStringLiteral("\"event_type\":\"started\"")), qPrintable(started));
}

namespace {

// The config topics retained under both prefixes the rows use.
QStringList retainedConfigs(const MqttBroker &broker) {
    QProcess sub;
    sub.start(QStringLiteral("mosquitto_sub"),
              {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(broker.port()),
               QStringLiteral("-t"), QStringLiteral("homeassistant/#"), QStringLiteral("-t"), QStringLiteral("ha2/#"),
               QStringLiteral("--retained-only"), QStringLiteral("-W"), QStringLiteral("1"), QStringLiteral("-F"),
               QStringLiteral("%t")});
    sub.waitForFinished(10000);
    QStringList topics = QString::fromUtf8(sub.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    topics.sort();
    return topics;
}

// What Home Assistant should find: "mode name prefix [lines]", lines: a
// SIP line and a cellular modem.
QStringList expectedConfigs(const QString &line) {
    const QStringList p = line.split(u' ');
    const QString id = QStringLiteral("klaxor_") + p[1];
    QStringList topics;
    if (p[0] == u"device") topics << p[2] + QStringLiteral("/device/") + id + QStringLiteral("/config");
    QList<const char *> parts{"event/%1/event", "sensor/%1/caller", "sensor/%1/phase",    "binary_sensor/%1/listening",
                              "button/%1/test", "button/%1/skip",   "switch/%1/suspended"};
    if (p.size() > 3)
        parts << "sensor/%1/sip"
              << "sensor/%1/network"
              << "sensor/%1/signal";
    if (p[0] == u"components")
        for (const char *part : std::as_const(parts))
            topics << p[2] + u'/' + QString::fromLatin1(part).arg(id) + QStringLiteral("/config");
    topics.sort();
    return topics;
}

}  // namespace

void TstMqttOutlet::noGhosts_data() {
    QTest::addColumn<QString>("from");  // mode name prefix
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("restart");  // the change is made by a new outlet, as by a restart
    const QString c = QStringLiteral("components one homeassistant");
    const QString d = QStringLiteral("device one homeassistant");
    const QString off = QStringLiteral("off one homeassistant");
    QTest::newRow("components to device") << c << d << false;
    QTest::newRow("device to components") << d << c << false;
    QTest::newRow("components to off") << c << off << false;
    QTest::newRow("device to off") << d << off << false;
    QTest::newRow("off to device") << off << d << false;
    QTest::newRow("device, new name") << d << "device two homeassistant" << false;
    QTest::newRow("components, new name") << c << "components two homeassistant" << false;
    QTest::newRow("device, new prefix") << d << "device one ha2" << false;
    QTest::newRow("components, new prefix") << c << "components one ha2" << false;
    QTest::newRow("components to device, restarted") << c << d << true;
    QTest::newRow("device to components, restarted") << d << c << true;
    QTest::newRow("components to off, restarted") << c << off << true;
    QTest::newRow("device to off, restarted") << d << off << true;
    QTest::newRow("components, lines added") << c << c + " lines" << false;
    QTest::newRow("components, lines gone") << c + " lines" << c << false;
    QTest::newRow("components, lines gone, restarted") << c + " lines" << c << true;
}

// Whatever is no longer announced is emptied: Home Assistant finds only
// what the settings now say, whichever way they changed.
void TstMqttOutlet::noGhosts() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, restart);
    VirtualClock clock;
    MqttBroker broker;
    QVERIFY(broker.ready());
    const auto settings = [&broker](const QString &line) {
        const QStringList p = line.split(u' ');
        MqttOutlet::Config c = config(broker.url(), true);
        c.discovery = p[0];
        c.name = p[1];
        c.prefix = p[2];
        c.sip = c.cellular = p.size() > 3;
        return c;
    };
    auto outlet = std::make_unique<MqttOutlet>(clock);
    outlet->configure(settings(from));
    QTRY_VERIFY(outlet->isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(retainedConfigs(broker), expectedConfigs(from), 15000);
    if (restart) {
        outlet.reset();
        outlet = std::make_unique<MqttOutlet>(clock);
    }
    outlet->configure(settings(to));
    QTRY_VERIFY(outlet->isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(retainedConfigs(broker), expectedConfigs(to), 15000);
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
