// The service on a real broker: what Home Assistant and a subscriber see of
// a line, and the commands it takes from there. Real processes in real
// time, on the simulated modem.

#include "support/mqttbroker.h"
#include "support/sippeers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
using klaxor::test::LineProcess;
using klaxor::test::MqttBroker;

namespace {

using Values = QMap<QString, QString>;

constexpr int kWaitMs = 8000;  // only ever reached when something is wrong

// One line of the subscriber's output, taken apart. A default-made one, with empty topic and
// payload, is how the helpers below say that nothing came, so a caller that needs to tell silence
// from an emptied topic has to look at the topic.
struct Message {
    bool retained = false;
    QString topic;
    QByteArray payload;
    // A payload that is no JSON object, such as "online", gives an empty object: value() then
    // finds nothing, and toString() and toBool() on it give "" and false instead of failing.
    QJsonObject json() const { return QJsonDocument::fromJson(payload).object(); }
};

// The subscriber prints the retain flag, the topic and the payload with one space between. "1
// klaxor/one/availability online" becomes retained, that topic and "online". The last section runs
// to the end of the line, so a payload with spaces in it, as JSON may have, stays whole.
Message parse(const QString &line) {
    const QString retain = line.section(u' ', 0, 0);
    return {retain == u"1", line.section(u' ', 1, 1), line.section(u' ', 2).toUtf8()};
}

// The next message on topic, skipping others; an empty topic when none came.
Message nextOn(LineProcess &sub, const QString &topic, int timeoutMs = kWaitMs) {
    // One time budget for the whole search: each wait gets only what is left of it, so a busy
    // subscriber can't stretch the call. Messages passed over are gone for later calls on the same
    // subscriber. Two calls in a row therefore also check an order: the second finds only what
    // came after the first one's message.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        const QString line = sub.next(int(timeoutMs - t.elapsed()));
        if (line.isNull()) break;
        if (const Message m = parse(line); m.topic == topic) return m;
    }
    return {};
}

// The simulated modem as a child process, with its pty reachable under a fixed link that the store
// names as the port. A newline on its standard input makes it ring, so a test decides when the
// call comes.
class Modem : public LineProcess {
public:
    Modem(const QString &link, const QStringList &more = {})
        : LineProcess(QStringLiteral(KLAXOR_MODEMSIM_PATH),
                      QStringList{QStringLiteral("--link"), link, QStringLiteral("--ring-on-key"),
                                  QStringLiteral("--dial-delay"), QStringLiteral("50"), QStringLiteral("--quit-after"),
                                  QStringLiteral("90")} +
                          more) {
        // Waits for the simulator to say that its link exists, so a service started after this
        // finds the port. A start that fails shows as linked == false and not as an error here;
        // the tests that check it fail early with a clear cause.
        linked = !waitFor(QStringLiteral("Linked")).isNull();
    }
    void ring() {
        process().write("\n");
        // QProcess only buffers what is written until an event loop or one of its own waits runs.
        // The tests run no event loop, so without this the newline could stay in the buffer and
        // the phone would not ring.
        process().waitForBytesWritten(kWaitMs);
    }
    bool linked = false;
};

// The first state on the subscriber whose "suspended" is as wanted,
// skipping states said before: the service says its state again as it
// connects and as its phase settles, in an order a loaded machine decides.
// An empty topic if none came.
Message stateWith(LineProcess &sub, const QString &topic, bool suspended, int timeoutMs = kWaitMs) {
    // The budget is shared as in nextOn. A state without "suspended" counts as not suspended. The
    // message is returned both on a match and when nextOn gave up, so callers check the topic.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        const Message m = nextOn(sub, topic, int(timeoutMs - t.elapsed()));
        if (m.topic.isEmpty() || m.json().value("suspended").toBool() == suspended) return m;
    }
    return {};
}

}  // namespace

// Each test sets up its parts in a fixed order: the broker, whose URL goes into the store; the
// store, which also makes the folder; the modem, whose link lies in that folder; and the service,
// which needs all three. Subscribers that must see the first messages are opened before the
// service. As locals go in reverse order, the service's object is destroyed before the modem's and
// the broker's.
class TstMqtt : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. The assignment removes the
    // previous row's folder, so no store, history or link carries over from one row to the next.
    void init() { dir = std::make_unique<QTemporaryDir>(); }
    void discoveryRetained_data();
    void discoveryRetained();
    void oldConfigsRemoved_data();
    void oldConfigsRemoved();
    void offlineOnSigterm();
    void wholeCall();
    void reconnects();
    void commands_data();
    void commands();
    void garbageAndFlood();
    void twoLinesOneBroker();
    void tls_data();
    void tls();
    void sipLineInState_data();
    void sipLineInState();
    void cellularInState_data();
    void cellularInState();

private:
    QString folder(const QString &line) const { return dir->filePath(line); }
    // Lies inside the settings folder, so writeStore() has to run before a Modem is made on this
    // link.
    QString link(const QString &line) const { return folder(line) + QStringLiteral("/modem"); }
    // Writes a complete store for one line: the defaults below, replaced or extended by values. It
    // may be called again while the service runs, which is how a settings change is tested. Keys
    // from an earlier call stay in the file unless they are written again, as nothing is cleared.
    void writeStore(const QString &line, const QMap<QString, QString> &values) const {
        QDir().mkpath(folder(line));
        // Writes the file at the latest when it is destroyed at the end of this function, so the
        // store is on disk before the caller starts the service.
        QSettings s(folder(line) + QStringLiteral("/Klaxor.conf"), QSettings::IniFormat);
        const QMap<QString, QString> defaults{{"baudrate", "1200"}, {"comm", "1"},   {"callout", "210"},
                                              {"pagesecs", "10"},   {"grace", "10"}, {"number", "5551234"},
                                              {"method", "0"},      {"pound", "1"},  {"phone", "0"},
                                              {"transnum", "0"},    {"hangup", "5"}, {"switch", "1"}};
        // Known keys first, each with the caller's value if there is one: {"callout", "2"}
        // replaces 210. The second loop adds the keys that have no default here, such as "mqtt".
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            s.setValue("Startup/" + it.key(), values.value(it.key(), it.value()));
        for (auto it = values.begin(); it != values.end(); ++it)
            if (!defaults.contains(it.key())) s.setValue("Startup/" + it.key(), it.value());
        // "comm" is 1 by default, so the port the service opens is this entry, the simulator's
        // link.
        s.setValue("Ports/com1", link(line));
    }
    // Starts the service on the line's folder. The folder's name matters too: without "mqttname"
    // it becomes part of the line's MQTT name, as twoLinesOneBroker checks.
    std::unique_ptr<LineProcess> service(const QString &line) const {
        return std::make_unique<LineProcess>(QStringLiteral(KLAXORD_PATH),
                                             QStringList{QStringLiteral("--settings"), folder(line)});
    }

    std::unique_ptr<QTemporaryDir> dir;
};

void TstMqtt::discoveryRetained_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("configs");
    // The device form puts the whole line into one config; the components form has a config topic
    // for each entity. The first topic of each list is also the one awaited again after the birth
    // message.
    QTest::newRow("device") << "device" << QStringList{"homeassistant/device/klaxor_one/config"};
    QTest::newRow("components") << "components"
                                << QStringList{"homeassistant/binary_sensor/klaxor_one/listening/config",
                                               "homeassistant/event/klaxor_one/event/config",
                                               "homeassistant/sensor/klaxor_one/caller/config",
                                               "homeassistant/sensor/klaxor_one/phase/config"};
}

// Retained after the connect: what a Home Assistant started later finds.
// kill -9 leaves the will's "offline".
void TstMqtt::discoveryRetained() {
    QFETCH(QString, form);
    QFETCH(QStringList, configs);
    MqttBroker broker;
    QVERIFY(broker.ready());
    writeStore("one", {{"mqtt", broker.url()}, {"mqttname", "one"}, {"mqttdiscovery", form}});
    Modem modem(link("one"));
    QVERIFY(modem.linked);
    // Kept open over the whole test on this one topic, so that the next message on it after
    // "online" can only be the one that follows the kill.
    auto live = broker.subscribe({"klaxor/one/availability"});
    auto klaxord = service("one");
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isNull(), qPrintable(klaxord->seen()));
    QCOMPARE(nextOn(*live, "klaxor/one/availability").payload, QByteArray("online"));

    // Subscribed only after the service has settled. A broker sets the retain flag on what it had
    // stored before a subscription and clears it on what it passes on live, so the flag checked
    // below proves that a latecomer is served from the broker's store. A live message within the
    // 1.5 s would fail the test.
    auto later = broker.subscribe({"homeassistant/#", "klaxor/#"});
    QStringList seen;
    QMap<QString, Message> got;
    for (const QString &line : later->drain(1500)) {
        const Message m = parse(line);
        QVERIFY2(m.retained, qPrintable(line));
        got.insert(m.topic, m);
    }
    for (const QString &topic : configs) QVERIFY2(got.contains(topic), qPrintable(got.keys().join('\n')));
    QCOMPARE(got.value("klaxor/one/availability").payload, QByteArray("online"));
    QCOMPARE(got.value("klaxor/one/state").json().value("phase").toString(), QStringLiteral("waiting"));
    QCOMPARE(got.value("klaxor/one/state").json().value("listening").toBool(), true);
    for (const QString &topic : configs) {
        const QJsonObject c = got.value(topic).json();
        QCOMPARE(c.value("dev").toObject().value("ids").toArray().first().toString(), QStringLiteral("klaxor_one"));
        QVERIFY(c.contains("o"));
        QCOMPARE(c.value("avty_t").toString(), QStringLiteral("klaxor/one/availability"));
        // In the device form the components sit inside one payload, each with a unique id of its
        // own; in the other form the id is at the top of each config. The exact list of keys,
        // sorted by QJsonObject, also shows that no command entities are offered while
        // "mqttcommands" is not set.
        if (form == u"device") {
            const QJsonObject cmps = c.value("cmps").toObject();
            QCOMPARE(cmps.keys(), (QStringList{"caller", "event", "listening", "phase"}));
            QVERIFY(cmps.value("event").toObject().value("evt_typ").toArray().contains(QStringLiteral("hung_up")));
            for (const auto &v : cmps) QVERIFY(v.toObject().value("uniq_id").toString().startsWith("klaxor_one_"));
        } else {
            QVERIFY(c.value("uniq_id").toString().startsWith("klaxor_one_"));
        }
    }

    // Home Assistant's birth message: discovery and state again.
    QVERIFY(broker.publish("homeassistant/status", "online"));
    // The drain above took the retained copies, so what is found here was sent anew. The config
    // must come before the state, because nextOn drops a state it passes on the way.
    QVERIFY(!nextOn(*later, configs.first()).topic.isEmpty());
    QVERIFY(!nextOn(*later, "klaxor/one/state").topic.isEmpty());

    // SIGKILL can't be caught, so the service has no chance to say "offline" itself: the message
    // has to be the will that it left with the broker when it connected. The wait is 90 s, far
    // more than elsewhere, because the broker decides when it holds the connection for lost.
    klaxord->signal(SIGKILL);
    const Message will = nextOn(*live, "klaxor/one/availability", 3 * 60'000 / 2);
    QCOMPARE(will.payload, QByteArray("offline"));
}

void TstMqtt::oldConfigsRemoved_data() {
    // "before" is the store at the start and "after" the keys changed while the service runs, laid
    // over it. Both hold only what differs from the common set-up in the test.
    QTest::addColumn<Values>("before");
    QTest::addColumn<Values>("after");
    QTest::addColumn<QString>("gone");   // emptied, before the new config
    QTest::addColumn<QString>("added");  // empty: none
    using M = Values;
    const QString device = "homeassistant/device/klaxor_one/config";
    QTest::newRow("mqttname") << M{} << M{{"mqttname", "two"}} << device << "homeassistant/device/klaxor_two/config";
    QTest::newRow("mqttprefix") << M{} << M{{"mqttprefix", "ha"}} << device << "ha/device/klaxor_one/config";
    QTest::newRow("mqttdiscovery") << M{} << M{{"mqttdiscovery", "components"}} << device
                                   << "homeassistant/event/klaxor_one/event/config";
    QTest::newRow("mqttdiscovery off") << M{} << M{{"mqttdiscovery", "off"}} << device << "";
    // In the components form, turning commands off takes away the button's topic while the event's
    // topic stays. The event config must still be sent again after the button's has been emptied.
    QTest::newRow("mqttcommands") << M{{"mqttdiscovery", "components"}, {"mqttcommands", "1"}}
                                  << M{{"mqttdiscovery", "components"}, {"mqttcommands", "0"}}
                                  << "homeassistant/button/klaxor_one/test/config"
                                  << "homeassistant/event/klaxor_one/event/config";
    // Turning commands on changes what the one device config holds but not its topic. The same
    // topic must be seen empty first and then filled again.
    QTest::newRow("mqttcommands, same topic") << M{} << M{{"mqttcommands", "1"}} << device << device;
}

// A changed name, prefix, form or command set leaves no config behind for
// Home Assistant to show: the old one is emptied before the new comes.
void TstMqtt::oldConfigsRemoved() {
    QFETCH(Values, before);
    QFETCH(Values, after);
    QFETCH(QString, gone);
    QFETCH(QString, added);
    MqttBroker broker;
    QVERIFY(broker.ready());
    // QFETCH gives the test a copy of the row's value, so it can grow here into the full store.
    // The name is set to "one" unless the row has its own, as the topics in the table are built
    // from it.
    before.insert("mqtt", broker.url());
    before.insert("mqttname", before.value("mqttname", "one"));
    writeStore("one", before);
    Modem modem(link("one"));
    // Both prefixes, as the row that changes "mqttprefix" moves the configs from homeassistant/ to
    // ha/.
    auto sub = broker.subscribe({"homeassistant/#", "ha/#"});
    auto klaxord = service("one");
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isNull(), qPrintable(klaxord->seen()));
    // The old config has to be there with a payload first; otherwise an empty message later would
    // prove no removal. The drain then drops the rest of the start-up messages, so the order
    // recorded below begins with the reload.
    const Message first = nextOn(*sub, gone);
    QVERIFY2(!first.payload.isEmpty(), qPrintable(sub->seen()));
    sub->drain(300);
    for (auto it = after.begin(); it != after.end(); ++it) before.insert(it.key(), it.value());
    // Rewriting the file is all the test does to bring about the reload: no signal and no restart.
    writeStore("one", before);
    QVERIFY2(!klaxord->waitFor("Settings reloaded").isNull(), qPrintable(klaxord->seen()));
    QStringList order;
    // With nothing to be added, as when discovery is turned off, the second condition is met from
    // the start and the loop ends at the emptied topic.
    bool emptied = false, replaced = added.isEmpty();
    QElapsedTimer t;
    t.start();
    while (!(emptied && replaced) && t.elapsed() < kWaitMs) {
        const QString line = sub->next(int(kWaitMs - t.elapsed()));
        if (line.isNull()) break;
        const Message m = parse(line);
        order << m.topic + (m.payload.isEmpty() ? " (empty)" : "");
        // The new config counts only once the old topic has been emptied. For "mqttname" that is
        // klaxor_one's config empty, then klaxor_two's with a payload. The reverse order leaves
        // "replaced" false, and the failure prints the order seen. Where both topics are the same,
        // the payload tells the two apart.
        if (m.topic == gone && m.payload.isEmpty())
            emptied = true;
        else if (m.topic == added && !m.payload.isEmpty() && emptied)
            replaced = true;
    }
    QVERIFY2(emptied && replaced, qPrintable(order.join('\n')));
}

void TstMqtt::offlineOnSigterm() {
    MqttBroker broker;
    QVERIFY(broker.ready());
    writeStore("one", {{"mqtt", broker.url()}, {"mqttname", "one"}});
    Modem modem(link("one"));
    auto live = broker.subscribe({"klaxor/one/availability"});
    auto klaxord = service("one");
    QCOMPARE(nextOn(*live, "klaxor/one/availability").payload, QByteArray("online"));
    // The clock runs over both waits below. Each may take up to 3 s by itself, but "offline" and
    // the exit together have to come within 2.5 s.
    QElapsedTimer t;
    t.start();
    klaxord->signal(SIGTERM);
    QCOMPARE(nextOn(*live, "klaxor/one/availability", 3000).payload, QByteArray("offline"));
    QVERIFY(klaxord->process().waitForFinished(3000));
    QCOMPARE(klaxord->process().exitCode(), 0);
    QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
}

// A call with US caller ID between the first and second ring, paged: its
// events in order, the caller on "incoming" and each event after it, and
// the phases of the state.
void TstMqtt::wholeCall() {
    MqttBroker broker;
    QVERIFY(broker.ready());
    // Times cut short so that a whole page cycle fits into the test: one second of countdown
    // instead of the default 210.
    writeStore("one", {{"mqtt", broker.url()},
                       {"mqttname", "one"},
                       {"callerid", "1"},
                       {"callout", "1"},
                       {"pagesecs", "0.2"},
                       {"grace", "0.034"}});
    Modem modem(link("one"), {"--rings", "2", "--ring-interval", "1", "--cid", "2125551212,JOHN DOE"});
    QVERIFY(modem.linked);
    auto sub = broker.subscribe({"klaxor/one/event", "klaxor/one/state"});
    auto klaxord = service("one");
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isNull(), qPrintable(klaxord->seen()));
    // Takes the first state off the subscriber, so that the phases collected below begin with the
    // call. An event ahead of this state would be dropped too, so the "started" expected below has
    // to come after it.
    QVERIFY(!nextOn(*sub, "klaxor/one/state").topic.isEmpty());
    modem.ring();
    QStringList events;
    QStringList phases;
    QList<QJsonObject> payloads;
    QElapsedTimer t;
    t.start();
    while (!events.contains(QStringLiteral("hung_up")) && t.elapsed() < 30'000) {
        const QString line = sub->next(20'000);
        if (line.isNull()) break;
        const Message m = parse(line);
        if (m.topic == u"klaxor/one/event") {
            // A retained event would reach every later subscriber as if it had just happened.
            QVERIFY(!m.retained);
            events << m.json().value("event_type").toString();
            payloads << m.json();
        } else {
            const QString phase = m.json().value("phase").toString();
            // The same phase may be said several times, as other parts of the state change. Only
            // changes of phase are kept, so "paging, paging" counts once.
            if (phases.isEmpty() || phases.last() != phase) phases << phase;
        }
    }
    // "started" came before the connection, and waited for it.
    QCOMPARE(events, (QStringList{"started", "call", "caller", "incoming", "page", "paged", "hung_up"}));
    // From "incoming" on, each payload must carry the number, the name and a valid ISO time. The
    // events before it are left out, as "started" and "call" come before the caller is known.
    for (qsizetype i = events.indexOf(QStringLiteral("incoming")); i < payloads.size(); ++i) {
        QCOMPARE(payloads[i].value("caller").toString(), QStringLiteral("2125551212"));
        QCOMPARE(payloads[i].value("name").toString(), QStringLiteral("JOHN DOE"));
        QVERIFY(QDateTime::fromString(payloads[i].value("time").toString(), Qt::ISODate).isValid());
    }
    QCOMPARE(payloads[events.indexOf(QStringLiteral("paged"))].value("message").toString(), QStringLiteral("1#"));
    QVERIFY2(phases.mid(0, 2) == (QStringList{"counting_down", "paging"}), qPrintable(phases.join(',')));
    // Back to waiting once the hang-up's pauses and the grace are over.
    QString phase;
    // Goes on from where the loop above stopped, at "hung_up". An event has no "phase" and gives
    // an empty string, which just keeps the loop going; silence for 20 s ends it with the last
    // phase read, and the comparison fails.
    for (QString line; phase != u"waiting"_s && !(line = sub->next(20'000)).isNull();)
        phase = parse(line).json().value("phase").toString();
    QCOMPARE(phase, QStringLiteral("waiting"));
}

// The broker away and back: the service connects again by itself and says
// all again, and pages on time meanwhile.
void TstMqtt::reconnects() {
    // Held by pointer, as the same broker object is stopped and started again. The store keeps the
    // URL written here, so the broker has to come back on the same port for the service to find
    // it.
    auto broker = std::make_unique<MqttBroker>();
    QVERIFY(broker->ready());
    writeStore(
        "one",
        {{"mqtt", broker->url()}, {"mqttname", "one"}, {"callout", "2"}, {"pagesecs", "0.2"}, {"grace", "0.034"}});
    Modem modem(link("one"));
    auto klaxord = service("one");
    {
        // A subscriber in a scope of its own, closed before its broker goes away. "online" shows
        // that the service had been connected, so what follows is a lost connection and not a
        // first attempt.
        auto live = broker->subscribe({"klaxor/one/availability"});
        QCOMPARE(nextOn(*live, "klaxor/one/availability").payload, QByteArray("online"));
    }
    // Stopped before the ring, so the whole countdown and the dial take place without a broker.
    broker->stop();
    QElapsedTimer t;
    modem.ring();
    // Spelled as the service prints it. The clock starts only at this line, so the time the ring
    // takes to be noticed is not counted against the countdown.
    QVERIFY(!klaxord->waitFor("Call recieved").isNull());
    t.start();
    QVERIFY2(!modem.waitFor("Dialled number 5551234", kWaitMs).isNull(), qPrintable(modem.seen()));
    // 2 s of countdown, then the dial.
    QVERIFY2(t.elapsed() < 3500, qPrintable(QString::number(t.elapsed())));
    QVERIFY(broker->start());
    auto sub = broker->subscribe({"klaxor/one/availability", "homeassistant/device/klaxor_one/config"});
    // The back-off (1 s doubling) has grown to a few seconds at most by now.
    QCOMPARE(nextOn(*sub, "klaxor/one/availability", 20'000).payload, QByteArray("online"));
    // Discovery must follow "online" on this subscriber, as a config ahead of it would have been
    // passed over.
    QVERIFY(!nextOn(*sub, "homeassistant/device/klaxor_one/config", 3000).topic.isEmpty());
}

void TstMqtt::commands_data() {
    QTest::addColumn<QString>("commands");
    QTest::addColumn<bool>("obeyed");
    QTest::newRow("on") << "1" << true;
    QTest::newRow("off") << "0" << false;
}

// Suspend and enable as the menu's, Test at most once in 5 minutes, and a
// retained command never.
void TstMqtt::commands() {
    QFETCH(QString, commands);
    QFETCH(bool, obeyed);
    MqttBroker broker;
    QVERIFY(broker.ready());
    // Retained before the service comes: it would be obeyed at every connect.
    QVERIFY(broker.publish("klaxor/one/command/suspend", "PRESS", true));
    writeStore("one", {{"mqtt", broker.url()}, {"mqttname", "one"}, {"mqttcommands", commands}});
    Modem modem(link("one"));
    auto sub = broker.subscribe({"klaxor/one/state"});
    auto klaxord = service("one");
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isNull(), qPrintable(klaxord->seen()));
    QVERIFY(!nextOn(*sub, "klaxor/one/state").topic.isEmpty());
    // Config and state, retained, and then all that comes after.
    auto watch = broker.subscribe({"homeassistant/device/klaxor_one/config", "klaxor/one/state"});
    QVERIFY(!nextOn(*watch, "homeassistant/device/klaxor_one/config").topic.isEmpty());
    if (obeyed) QVERIFY(!klaxord->waitFor("MQTT command ignored (retained): suspend").isNull());
    // Commands on a broker with neither credentials nor TLS: said once.
    QCOMPARE(klaxord->seen().count("MQTT commands are on with neither credentials nor TLS"), obeyed ? 1 : 0);
    QVERIFY(broker.publish("klaxor/one/command/suspended", "ON"));
    // That nothing happens can't be waited for, so this row sends something the service does
    // answer after the commands and checks what lies before that answer.
    if (!obeyed) {
        QVERIFY(broker.publish("klaxor/one/command/test", "PRESS"));
        // Home Assistant's birth message after the commands, on the same
        // connection: the config and state it brings come after anything
        // the commands would have changed.
        QVERIFY(broker.publish("homeassistant/status", "online"));
        const QString config = QStringLiteral("homeassistant/device/klaxor_one/config");
        QElapsedTimer t;
        t.start();
        bool again = false;
        while (!again && t.elapsed() < kWaitMs) {
            const QString line = watch->next(int(kWaitMs - t.elapsed()));
            if (line.isNull()) break;
            const Message m = parse(line);
            // The config read when subscribing may have been the retained copy. Only one without
            // the flag was sent since, in answer to the birth message. Any state met on the way
            // must not be suspended, nor the one that follows the config.
            again = m.topic == config && !m.retained;
            if (m.topic == u"klaxor/one/state") QVERIFY2(!m.json().value("suspended").toBool(), qPrintable(line));
        }
        QVERIFY2(again, qPrintable(watch->seen()));
        const Message state = nextOn(*watch, "klaxor/one/state");
        QVERIFY2(!state.topic.isEmpty() && !state.json().value("suspended").toBool(), qPrintable(watch->seen()));
        // Takes in what the service still has to print, so that the check for an obeyed command
        // looks at its full output.
        klaxord->drain(500);
        QVERIFY2(!klaxord->seen().contains("from MQTT"), qPrintable(klaxord->seen()));
        return;
    }
    QVERIFY(!klaxord->waitFor("Suspend from MQTT").isNull());
    QVERIFY(!stateWith(*sub, "klaxor/one/state", true).topic.isEmpty());
    // A payload that is no word of the command is no command.
    QVERIFY(broker.publish("klaxor/one/command/enable", "x"));
    QVERIFY(broker.publish("klaxor/one/command/enable", "PRESS"));
    QVERIFY(!klaxord->waitFor("Enable from MQTT").isNull());
    QCOMPARE(klaxord->seen().count("Enable from MQTT"), 1);
    // The wait for the suspended state above took everything up to that state, so a state that is
    // not suspended here comes after it and not from the start-up.
    QVERIFY(!stateWith(*sub, "klaxor/one/state", false).topic.isEmpty());
    // No countdown runs: the skip is refused, and says so.
    QVERIFY(broker.publish("klaxor/one/command/skip", "PRESS"));
    QVERIFY(!klaxord->waitFor("Skip from MQTT").isNull());
    QVERIFY2(!klaxord->waitFor("Call not skipped: no countdown is running").isNull(), qPrintable(klaxord->seen()));
    QVERIFY(broker.publish("klaxor/one/command/test", "PRESS"));
    QVERIFY2(!klaxord->waitFor("Test from MQTT").isNull(), qPrintable(klaxord->seen()));
    // The first test has to reach the modem and dial. The second, sent right after it, then falls
    // within the 5 minutes and must be refused with that reason.
    QVERIFY(!modem.waitFor("Dialled number 5551234").isNull());
    QVERIFY(broker.publish("klaxor/one/command/test", "PRESS"));
    QVERIFY(!klaxord->waitFor("MQTT command ignored (a test ran less than 5 minutes ago)").isNull());
}

// Resident memory of a process, in kB.
qint64 residentKb(qint64 pid) {
    // Linux only. The line reads like "VmRSS:    5120 kB": mid(6) cuts the label, trimming leaves
    // "5120 kB", and the part before the space is 5120. It returns -1 if the file can't be read or
    // has no such line.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Garbage, 1 MB payloads and floods of commands: paging stays on time, a
// refusal is said at most once a minute, and a second round of the same
// leaves the memory where the first did.
void TstMqtt::garbageAndFlood() {
    MqttBroker broker;
    QVERIFY(broker.ready());
    writeStore("one", {{"mqtt", broker.url()},
                       {"mqttname", "one"},
                       {"mqttcommands", "1"},
                       {"callout", "2"},
                       {"pagesecs", "0.2"},
                       {"grace", "0.034"}});
    Modem modem(link("one"));
    auto sub = broker.subscribe({"klaxor/one/state"});
    auto klaxord = service("one");
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isNull(), qPrintable(klaxord->seen()));
    QVERIFY(!nextOn(*sub, "klaxor/one/state").topic.isEmpty());
    QElapsedTimer running;
    running.start();
    // One load of bad input, with or without a call in the middle. A failed QVERIFY returns only
    // from this lambda, so the test itself asks currentTestFailed() after each round and stops
    // there.
    const auto round = [&](bool ring) {
        // Four payloads of 1 048 576 bytes each, on a command that doesn't exist.
        for (int i = 0; i < 4; ++i) QVERIFY(broker.publish("klaxor/one/command/bogus", QByteArray(1 << 20, 'x')));
        // A real command this time, but its payload is neither ON nor OFF, and its first two bytes
        // are not valid UTF-8.
        QVERIFY(broker.publish("klaxor/one/command/suspended", "\xff\xfe garbage"));
        QProcess flood;
        // With -l, mosquitto_pub sends each line of its input as a message of its own, so a single
        // process brings 20 000 commands over one connection.
        flood.start("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(broker.port()), "-t",
                                      "klaxor/one/command/nonsense", "-l"});
        QVERIFY(flood.waitForStarted());
        for (int i = 0; i < 20000; ++i) flood.write("PRESS\n");
        if (ring) {
            modem.ring();
            QElapsedTimer t;
            QVERIFY(!klaxord->waitFor("Call recieved").isNull());
            t.start();
            QVERIFY2(!modem.waitFor("Dialled number 5551234", kWaitMs).isNull(), qPrintable(modem.seen()));
            QVERIFY2(t.elapsed() < 3500, qPrintable(QString::number(t.elapsed())));
        }
        // The end of its input is what makes mosquitto_pub finish, once QProcess has handed over
        // all that was still buffered.
        flood.closeWriteChannel();
        QVERIFY(flood.waitForFinished(20'000));
        // Time for the service to work off the rest, so that its memory is measured at rest.
        klaxord->drain(1500);
    };
    // The first round sets the level: buffers that grow once under load are allowed. Only growth
    // from the first round to the second counts as memory kept.
    round(true);
    if (QTest::currentTestFailed()) return;
    const qint64 first = residentKb(klaxord->process().processId());
    round(false);
    if (QTest::currentTestFailed()) return;
    const qint64 second = residentKb(klaxord->process().processId());
    QVERIFY(klaxord->process().state() == QProcess::Running);
    const QStringList said = klaxord->seen().split('\n');
    // One refusal at once and one more for each full minute: a run of 45 s allows 1, one of 70 s
    // allows 1 + 1 = 2, whatever the number of refused commands.
    QVERIFY2(said.filter("MQTT command ignored").size() <= 1 + running.elapsed() / 60'000, qPrintable(said.join('\n')));
#ifndef __SANITIZE_ADDRESS__
    // (The sanitizer keeps freed memory a while, and checks for leaks instead.)
    QVERIFY2(second - first < 2048, qPrintable(QStringLiteral("%1 kB, then %2 kB").arg(first).arg(second)));
#else
    Q_UNUSED(first);
    Q_UNUSED(second);
#endif
}

void TstMqtt::twoLinesOneBroker() {
    MqttBroker broker;
    QVERIFY(broker.ready());
    // No "mqttname" here, so the two lines have to get different names by themselves, or they
    // would share their topics on the broker.
    for (const char *line : {"line1", "line2"}) writeStore(line, {{"mqtt", broker.url()}});
    Modem modem1(link("line1"));
    Modem modem2(link("line2"));
    auto sub = broker.subscribe({"klaxor/+/availability"});
    auto one = service("line1");
    auto two = service("line2");
    QStringList online;
    // Either service may connect first, so two messages are taken in whatever order they come and
    // then sorted. A line that spoke twice before the other would fail the check.
    for (int i = 0; i < 2; ++i) online << parse(sub->next(kWaitMs)).topic;
    online.sort();
    // The default names: the host's, with each settings folder's.
    QVERIFY2(online.size() == 2 && online[0].endsWith("-line1/availability") &&
                 online[1].endsWith("-line2/availability"),
             qPrintable(online.join(',')));
}

void TstMqtt::tls_data() {
    QTest::addColumn<bool>("withCa");
    QTest::newRow("with mqttca") << true;
    QTest::newRow("without") << false;
}

// A self-signed broker is trusted only through mqttca; the password is
// never said.
void TstMqtt::tls() {
    QFETCH(bool, withCa);
    MqttBroker broker(MqttBroker::Tls);
    QVERIFY(broker.ready());
    const QString password = QStringLiteral("s3cret-Pa55");
    QMap<QString, QString> store{{"mqtt", broker.url()},     {"mqttname", "one"}, {"mqttuser", "klaxor"},
                                 {"mqttpassword", password}, {"callout", "1"},    {"pagesecs", "0.2"},
                                 {"grace", "0.034"}};
    if (withCa) store.insert("mqttca", broker.ca());
    writeStore("one", store);
    Modem modem(link("one"));
    auto sub = broker.subscribe({"klaxor/one/availability"});
    auto klaxord = service("one");
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isNull(), qPrintable(klaxord->seen()));
    // Without the CA the broker must not be accepted, so this wait is expected to run out and is
    // kept short. The empty message that nextOn then returns equals the empty payload in the
    // comparison.
    const Message online = nextOn(*sub, "klaxor/one/availability", withCa ? kWaitMs : 3000);
    QCOMPARE(online.payload, withCa ? QByteArray("online") : QByteArray());
    // Rings in both rows: the page must go through whether or not the service got to its broker.
    modem.ring();
    QVERIFY(!modem.waitFor("Hung up", 20'000).isNull());
    // Ended before its output and history are read, so that both are complete, including anything
    // said on the way out.
    klaxord->signal(SIGTERM);
    QVERIFY(klaxord->process().waitForFinished(kWaitMs));
    klaxord->drain(100);
    const QString out = klaxord->seen() + QString::fromUtf8(klaxord->process().readAllStandardError());
    QFile history(folder("one") + "/history.log");
    QVERIFY(history.open(QIODevice::ReadOnly));
    const QString kept = QString::fromUtf8(history.readAll());
    // Shows that the history holds the page. In an empty file, the search for the password below
    // would prove nothing.
    QVERIFY(kept.contains(u"paged"_s));
    QVERIFY2(!out.contains(password) && !kept.contains(password), qPrintable(out));
}

void TstMqtt::sipLineInState_data() {
    QTest::addColumn<bool>("registrar");
    QTest::addColumn<QString>("health");
    QTest::addColumn<QString>("reason");  // how it begins; empty: none given
    // Without a registrar the line only takes direct calls and is up by itself. With one that
    // refuses the connection it is down, and the reason is compared only as far as the bracket,
    // since the cause given after it is not fixed here.
    QTest::newRow("taking direct calls") << false << "up"
                                         << "";
    QTest::newRow("registrar not reached") << true << "down"
                                           << "SIP registrar not reached (";
}

// The state says how a SIP line is, and why while it is down.
void TstMqtt::sipLineInState() {
    QFETCH(bool, registrar);
    QFETCH(QString, health);
    QFETCH(QString, reason);
    MqttBroker broker;
    QVERIFY(broker.ready());
    Values values{{"mqtt", broker.url()},
                  {"mqttname", "one"},
                  {"sip", "sip:klaxor@127.0.0.1"},
                  {"sipport", QString::number(klaxor::test::freeSipPorts(1))}};
    // TCP to a port nobody listens on: refused at once.
    if (registrar) {
        values.insert("sipregistrar", u"sip:127.0.0.1:%1"_s.arg(klaxor::test::freeSipPorts(1)));
        values.insert("siptransport", "tcp");
    }
    writeStore("one", values);
    Modem modem(link("one"));
    QVERIFY(modem.linked);
    auto sub = broker.subscribe({"klaxor/one/state"});
    auto klaxord = service("one");
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isNull(), qPrintable(klaxord->seen()));
    Message state;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kWaitMs) {
        // The first states may come before the SIP line has settled, so they are read until the
        // wanted health shows or the time is up. The last one read is then judged outside the
        // loop, where a failure prints both processes' output.
        state = nextOn(*sub, "klaxor/one/state", int(kWaitMs - t.elapsed()));
        if (state.topic.isEmpty() || state.json().value("sip").toString() == health) break;
    }
    QVERIFY2(state.json().value("sip").toString() == health, qPrintable(sub->seen() + klaxord->seen()));
    // While the line is up the key must be missing altogether, not just empty.
    QCOMPARE(state.json().contains("sip_reason"), !reason.isEmpty());
    if (!reason.isEmpty())
        QVERIFY2(state.json().value("sip_reason").toString().startsWith(reason), qPrintable(state.payload));
}

void TstMqtt::cellularInState_data() {
    QTest::addColumn<QStringList>("modem");  // the simulator's options
    QTest::addColumn<QString>("network");    // empty: no "network" in the state
    QTest::addColumn<int>("dBm");            // 0: no "signal_dbm"
    // The simulator takes the signal as the 0 to 31 scale that modems report; in dBm that is -113
    // + 2 × the value: 14 gives -113 + 28 = -85, and 7 in the next row gives -99.
    QTest::newRow("home") << QStringList{"--cellular", "--signal", "14"} << "home" << -85;
    QTest::newRow("roaming, weak") << QStringList{"--cellular", "--network", "roaming", "--signal", "7"} << "roaming"
                                   << -99;
    // 99 is the modem's way of saying that it doesn't know the signal. The key must then be left
    // out, not turned into a number.
    QTest::newRow("signal unknown") << QStringList{"--cellular", "--signal", "99"} << "home" << 0;
    // No signal is given here, so -73 rests on the simulator's own default, which is 20 on the
    // same scale.
    QTest::newRow("searching") << QStringList{"--cellular", "--network", "searching"} << "searching" << -73;
    QTest::newRow("a landline modem") << QStringList{} << QString() << 0;
}

// The state says a cellular modem's network and signal, as its set-up
// found them; a landline modem's says neither.
void TstMqtt::cellularInState() {
    QFETCH(QStringList, modem);
    QFETCH(QString, network);
    QFETCH(int, dBm);
    MqttBroker broker;
    QVERIFY(broker.ready());
    writeStore("one", {{"mqtt", broker.url()}, {"mqttname", "one"}});
    Modem sim(link("one"), modem);
    QVERIFY(sim.linked);
    auto sub = broker.subscribe({"klaxor/one/state"});
    auto klaxord = service("one");
    QVERIFY2(!klaxord->waitFor("Waiting for Call.").isNull(), qPrintable(klaxord->seen()));
    Message state;
    QElapsedTimer t;
    t.start();
    // The set-up's look is done before "Waiting for Call."; the state said last holds it.
    while (t.elapsed() < kWaitMs) {
        // The first state may take the whole budget; after that, one second of silence means that
        // the last state has been read. A row with a network stops as soon as it shows, while the
        // landline row has nothing to wait for and always reads until it is quiet.
        const Message next =
            nextOn(*sub, "klaxor/one/state", state.topic.isEmpty() ? int(kWaitMs - t.elapsed()) : 1000);
        if (next.topic.isEmpty()) break;
        state = next;
        if (!network.isEmpty() && state.json().value("network").toString() == network) break;
    }
    QVERIFY2(!state.topic.isEmpty(), qPrintable(sub->seen() + klaxord->seen()));
    QCOMPARE(state.json().value("network").toString(), network);
    // The comparison above can't tell a missing "network" from an empty one, as both read as "".
    // This one makes sure that a landline modem's state has no such key.
    QCOMPARE(state.json().contains("network"), !network.isEmpty());
    QCOMPARE(state.json().contains("signal_dbm"), dBm != 0);
    if (dBm != 0) QCOMPARE(state.json().value("signal_dbm").toInt(), dBm);
}

// Runs the tests on a QCoreApplication, so no display or platform plugin is needed.
QTEST_GUILESS_MAIN(TstMqtt)
#include "tst_mqtt.moc"
