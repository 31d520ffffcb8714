// Push as the wiring joins it to the engine: what a call pushes, that a
// push server that never answers leaves the page as it was, and that no
// secret reaches the log, the history, the event command or the store's
// readers.
#include "core/translations.h"
#include "settings/keys.h"
#include "settings/livesettings.h"
#include "settings/secrets.h"
#include "support/httppeer.h"
#include "support/rig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <sys/stat.h>

using namespace klaxor;
using namespace klaxor::test;

namespace {

struct Timed {
    QString text;
    qint64 atMs;
    bool operator==(const Timed &) const = default;
};

int modeOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TstPushWiring : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { rig.reset(); }

    void callPushed();
    void callPushedInGerman();
    void pageUnchangedByASilentServer();
    void noSecretShown();
    void exposedStoreWarnedOnce_data();
    void exposedStoreWarnedOnce();

private:
    // The rig started with these settings in its store.
    void start(const QMap<QString, QString> &settings);
    // A call paged to the end of its grace, the modem's commands with their times.
    QList<Timed> pageACall();

    std::unique_ptr<Rig> rig;
};

void TstPushWiring::start(const QMap<QString, QString> &settings) {
    rig = std::make_unique<Rig>();
    rig->writeDefaults();
    for (auto it = settings.begin(); it != settings.end(); ++it) rig->store.write(it.key(), it.value());
    rig->store.commit();
    rig->engine.runStartup();
    // The modem's set-up (caller ID) is done before the first call.
    rig->clock.settle();
    for (int i = 0; i < 20 && rig->lineBusy(); ++i) rig->clock.settle();
}

QList<Timed> TstPushWiring::pageACall() {
    rig->ring();
    for (int i = 0; i < 900; ++i) rig->seconds(1);
    QList<Timed> out;
    for (const auto &c : rig->modem.commands()) out.append({QString::fromLatin1(c.text), c.atMs});
    return out;
}

// With the default events: the call with its caller, then the page.
void TstPushWiring::callPushed() {
    HttpPeer peer;
    start({{"push", QStringLiteral("ntfy://127.0.0.1:%1/calls\njson://127.0.0.1:%1/hook").arg(peer.port())},
           {"callerid", "1"}});
    rig->modem.setCallerId(sim::CallerIdFormat::Us, "01632960123", "JANE DOE");
    rig->modem.newCall();
    pageACall();
    QTRY_COMPARE(peer.requests.size(), 4);
    QMap<QByteArray, QList<HttpPeer::Request>> byPath;
    for (const HttpPeer::Request &r : std::as_const(peer.requests)) byPath[r.target] << r;
    QCOMPARE(byPath["/calls"].size(), 2);
    QCOMPARE(byPath["/calls"][0].headers.value("title"), QByteArray("Klaxor: call from 01632960123 JANE DOE"));
    QCOMPARE(byPath["/calls"][1].headers.value("title"), QByteArray("Klaxor: paged (1#)"));
    const QJsonObject incoming = QJsonDocument::fromJson(byPath["/hook"][0].body).object();
    QCOMPARE(incoming.value("event").toString(), QString("incoming"));
    QCOMPARE(incoming.value("caller").toString(), QString("01632960123"));
    QCOMPARE(incoming.value("name").toString(), QString("JANE DOE"));
    QCOMPARE(incoming.value("line").toString(), rig->engine.portName());
    const QJsonObject paged = QJsonDocument::fromJson(byPath["/hook"][1].body).object();
    QCOMPARE(paged.value("event").toString(), QString("paged"));
    QCOMPARE(paged.value("message").toString(), QString("1#"));
    QCOMPARE(paged.value("caller").toString(), QString("01632960123"));
    QTRY_VERIFY(
        readAll(rig->dir.filePath("history.log"))
            .contains(QStringLiteral(" push json 200 paged json://127.0.0.1:%1/hook\n").arg(peer.port()).toUtf8()));
}

// Under German, the title and the body of a call's push are both German;
// the webhook, read by scripts, keeps the English.
void TstPushWiring::callPushedInGerman() {
    QCOMPARE(installTranslations(QLocale(QLocale::German, QLocale::Germany), KLAXOR_TRANSLATIONS_DIR), QString("de"));
    const auto english = qScopeGuard(
        [] { installTranslations(QLocale(QLocale::English, QLocale::UnitedStates), KLAXOR_TRANSLATIONS_DIR); });
    HttpPeer peer;
    start({{"push", QStringLiteral("ntfy://127.0.0.1:%1/calls\njson://127.0.0.1:%1/hook").arg(peer.port())},
           {"pushevents", "incoming"},
           {"callerid", "1"}});
    rig->modem.setCallerId(sim::CallerIdFormat::Us, "01632960123", "JANE DOE");
    rig->modem.newCall();
    rig->ring();
    for (int i = 0; i < 20; ++i) rig->seconds(1);
    QTRY_COMPARE(peer.requests.size(), 2);
    for (const HttpPeer::Request &r : std::as_const(peer.requests)) {
        if (r.target == "/calls") {
            QVERIFY2(r.body.startsWith("Anruf erhalten "), r.body.constData());
            QByteArray title = r.headers.value("title");
            if (title.startsWith("=?UTF-8?B?")) title = QByteArray::fromBase64(title.mid(10, title.size() - 12));
            // The caller as the body has it, number and name.
            const QString caller = QString::fromUtf8(r.body).mid(QString("Anruf erhalten ").size());
            QVERIFY2(QString::fromUtf8(title).endsWith(caller), title.constData());
            QVERIFY2(!title.startsWith("Klaxor: call"), title.constData());
        } else {
            const QJsonObject hook = QJsonDocument::fromJson(r.body).object();
            QVERIFY(hook.value("text").toString().startsWith("Call recieved"));
        }
    }
}

// Measured on the virtual clock: every command of the page at the same
// moment, whether push is off or every push waits for its time-out.
void TstPushWiring::pageUnchangedByASilentServer() {
    start({});
    const QList<Timed> without = pageACall();
    QVERIFY(without.size() >= 3);

    HttpPeer silent;
    silent.otherwise = HttpPeer::kSilent;
    const QString target = QStringLiteral("ntfy://tk_1@127.0.0.1:%1/t\njson://127.0.0.1:%1/h").arg(silent.port());
    start({{"push", target}, {"pushevents", "call,page,paged,hung-up"}});
    // The virtual clock would give a try up before the loopback had carried
    // it to the server: time moves on only once every try sent has arrived,
    // so each time-out below is one the server really let pass.
    bool allArrived = true;
    rig->clock.setSettle([&] {
        sim::settleIo(rig->modem);
        const auto arrived = [&] { return silent.requests.size() >= rig->wiring.push.posted(); };
        if (!QTest::qWaitFor(arrived, 30'000)) allArrived = false;
    });
    // The server goes at the end of this function, before the rig.
    const auto modemOnly = qScopeGuard([this] { rig->clock.setSettle([r = rig.get()] { sim::settleIo(r->modem); }); });
    const QList<Timed> with = pageACall();
    QVERIFY(allArrived);
    QCOMPARE(with, without);
    // Four events, two targets, each tried again.
    QCOMPARE(rig->wiring.push.posted(), 8 * Push::kTries);
    QCOMPARE(silent.requests.size(), 8 * Push::kTries);
    QCOMPARE(rig->wiring.push.inFlight(), 0);
    int timedOut = 0;
    for (const QString &line : rig->log) timedOut += line.contains("failed: no answer in 10 seconds");
    QCOMPARE(timedOut, 8);
}

void TstPushWiring::noSecretShown() {
    HttpPeer refusing;
    refusing.answer({401, 503, 503, 503, HttpPeer::kSilent});
    const QStringList secretTexts{"tk_Z9y8X7", "AppTok3nQ", "UsErKeY5",    "ApPtOkEn6", "hunter2pw",
                                  "MqttPw0rd", "BrokerPw9", "S1pPassw0rd", "908172"};
    const QString targets = QStringLiteral("ntfy://tk_Z9y8X7@127.0.0.1:%1/t\n"
                                           "gotify://127.0.0.1:%1/AppTok3nQ\n"
                                           "pover://UsErKeY5@ApPtOkEn6\n"
                                           "json://bot:hunter2pw@127.0.0.1:%1/h\n"
                                           "ntfy://tk_Z9y8X7@127.0.0.1:0/not-a-port\n"
                                           "pover://UsErKeY5")
                                .arg(refusing.port());
    QTemporaryDir envs;
    start({{"push", targets},
           {"pushevents", "call,paged"},
           {"mqttpassword", "MqttPw0rd"},
           // Never used, and never shown.
           {"mqtt", "mqtt://klaxor:BrokerPw9@127.0.0.1:1"},
           {"sippassword", "S1pPassw0rd"},
           {"simpin", "908172"},
           {"onevent", QStringLiteral("sh -c \"env > '%1'/$$\"").arg(envs.path())}});
    rig->wiring.push.setPushoverEndpoint(refusing.url("/1/messages.json"));
    pageACall();
    rig->seconds(20);
    QTRY_COMPARE(rig->wiring.push.inFlight() + rig->wiring.push.queued(), 0);
    rig->wiring.stopped();
    QTRY_VERIFY(QDir(envs.path()).entryList(QDir::Files).size() >= 5);

    QStringList shown = rig->log;
    shown << QString::fromUtf8(readAll(rig->dir.filePath("history.log")));
    for (const QString &name : QDir(envs.path()).entryList(QDir::Files))
        shown << QString::fromUtf8(readAll(envs.filePath(name)));
    shown << secrets::shown(u"push", targets) << secrets::shown(u"mqttpassword", "MqttPw0rd");
    shown << describeStore(rig->store);  // --show-settings
    QVERIFY(describeStore(rig->store).contains("push=\"ntfy://***@127.0.0.1:"));
    const QString all = shown.join('\n');
    for (const QString &secret : secretTexts) QVERIFY2(!all.contains(secret), qPrintable(secret + " in:\n" + all));
    // And each push was said, with its target as shown.
    QVERIFY2(all.contains(QStringLiteral("Push to ntfy://***@127.0.0.1:%1/t failed: HTTP 401").arg(refusing.port())),
             qPrintable(all));
    QVERIFY2(all.contains("Push target not understood (no host): ntfy://***@127.0.0.1:0/not-a-port"), qPrintable(all));
    QVERIFY2(all.contains("Push target not understood (no user key or no application token): pover://***"),
             qPrintable(all));
    QVERIFY(all.contains(" push pushover "));
    QVERIFY2(describeStore(rig->store).contains("mqtt=\"mqtt://***@127.0.0.1:1\""), qPrintable(all));
    QVERIFY2(all.contains("MQTT not started: the broker's address holds a user or password"), qPrintable(all));
}

void TstPushWiring::exposedStoreWarnedOnce_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("warned");
    QTest::newRow("push, 0644") << "push"
                                << "ntfy://tk_1@host/t" << 0644 << true;
    QTest::newRow("push, 0640") << "push"
                                << "ntfy://tk_1@host/t" << 0640 << true;
    QTest::newRow("push, 0600") << "push"
                                << "ntfy://tk_1@host/t" << 0600 << false;
    QTest::newRow("MQTT password, 0604") << "mqttpassword"
                                         << "pw" << 0604 << true;
    QTest::newRow("MQTT address with a password, 0644") << "mqtt"
                                                        << "mqtt://me:pw@host" << 0644 << true;
    QTest::newRow("MQTT address, 0644") << "mqtt"
                                        << "mqtt://host" << 0644 << false;
    QTest::newRow("SIP password, 0640") << "sippassword"
                                        << "pw" << 0640 << true;
    QTest::newRow("SIM PIN, 0644") << "simpin"
                                   << "1234" << 0644 << true;
    QTest::newRow("no secret, 0644") << "onevent"
                                     << "true" << 0644 << false;
    QTest::newRow("push with no secret, 0644") << "push"
                                               << "ntfys://ntfy.sh/topic\njson://hooks.lan/k" << 0644 << false;
}

void TstPushWiring::exposedStoreWarnedOnce() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, mode);
    QFETCH(bool, warned);
    rig = std::make_unique<Rig>();
    rig->writeDefaults();
    rig->store.write(key, value);
    QVERIFY(rig->store.commit());
    // Made private as it was written, when it holds a secret.
    if (warned || mode == 0600) QCOMPARE(modeOf(rig->storePath()), 0600);
    QCOMPARE(::chmod(QFile::encodeName(rig->storePath()).constData(), mode_t(mode)), 0);
    rig->engine.runStartup();
    rig->seconds(5);
    rig->ring();
    rig->seconds(5);
    const QString warning =
        QStringLiteral("Warning: %1 holds a secret and others may read it (chmod 600 it)").arg(rig->store.fileName());
    int count = 0;
    for (const QString &line : rig->log) count += line.startsWith(warning);
    QCOMPARE(count, warned ? 1 : 0);
    // Written again, it is private again.
    rig->store.write("grace", "9");
    QVERIFY(rig->store.commit());
    QCOMPARE(modeOf(rig->storePath()) == 0600, warned || mode == 0600);
}

QTEST_GUILESS_MAIN(TstPushWiring)
#include "tst_pushwiring.moc"
