// Push to a phone: the targets, what each service is sent, the retries,
// the limits, and secrets kept out of what is shown.
#include "core/plugins.h"
#include "events/mqtttransport.h"
#include "events/push.h"
#include "settings/keys.h"
#include "settings/secrets.h"
#include "support/httppeer.h"
#include "support/virtualclock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kNine(QDate(2026, 12, 22), QTime(9, 0, 5), Qt::OffsetFromUTC, 3600);

Event incoming() {
    Event e{"incoming", kNine, "Call recieved 01632960123 JANE DOE", "", "01632960123"};
    e.name = "JANE DOE";
    return e;
}
Event modemLost() {
    // A call's caller still known to the engine: it is no part of this event.
    Event e{"modem-lost", kNine, "Modem lost: COM1 (/dev/ttyACM0)", "", "01632960123"};
    e.name = "JANE DOE";
    return e;
}
Event modemBack() { return Event{"modem-back", kNine, "Listening: COM1 (/dev/ttyACM0)"}; }
Event gaveUp() { return Event{"gave-up", kNine, "Gave up after 3 attempts", "1#", "01632960123", 3}; }

QMap<QString, QString> form(const QByteArray &body) {
    QMap<QString, QString> fields;
    for (const auto &[key, value] : QUrlQuery(QString::fromLatin1(body)).queryItems(QUrl::FullyDecoded))
        fields.insert(key, value);
    return fields;
}

using Headers = QMap<QByteArray, QByteArray>;

QJsonObject json(const QByteArray &body) { return QJsonDocument::fromJson(body).object(); }

}  // namespace

class TstPush : public QObject {
    Q_OBJECT
private slots:
    void init() {
        clock = std::make_unique<VirtualClock>();
        peer = std::make_unique<HttpPeer>();
        push = std::make_unique<Push>(*clock);
        push->setPushoverEndpoint(peer->url("/1/messages.json"));
        push->setEvents(keys::pushevents.defaultValue());
        log.clear();
        lines.clear();
        connect(push.get(), &Push::logLine, this, [this](const QString &text) { log << text; });
        connect(push.get(), &Push::pushed, this, [this](const Event &line) { lines << line; });
    }
    void cleanup() { push.reset(); }

    void targets_data();
    void targets();
    void titles_data();
    void titles();
    void services_data();
    void services();
    void retried_data();
    void retried();
    void timedOut();
    void refusedThenServed();
    void answerBounded();
    void controlCharacters_data();
    void controlCharacters();
    void queueLimit();
    void pushoverCut();
    void onlyChosenEvents();
    void httpsChecksTheCertificate();
    void networkOnlyWhenPushing();
    void withoutThePlugin_data();
    void withoutThePlugin();

private:
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(peer->port()); }
    QStringList said(const QString &start) const {
        QStringList found;
        for (const QString &line : log)
            if (line.startsWith(start)) found << line;
        return found;
    }
    void waitDone(int count) { QTRY_COMPARE(lines.size(), count); }

    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<HttpPeer> peer;
    std::unique_ptr<Push> push;
    QStringList log;
    QList<Event> lines;
};

void TstPush::targets_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("endpoint");  // empty: not a target
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("secrets");
    QTest::newRow("ntfys public") << "ntfys://ntfy.sh/klaxor-calls"
                                  << "https://ntfy.sh/klaxor-calls"
                                  << "ntfys://ntfy.sh/klaxor-calls" << QStringList{};
    QTest::newRow("ntfy topic only") << "ntfy://klaxor-calls"
                                     << "https://ntfy.sh/klaxor-calls"
                                     << "ntfy://klaxor-calls" << QStringList{};
    QTest::newRow("ntfy token, port") << "ntfy://tk_s3cr3t@192.168.1.5:8080/calls"
                                      << "http://192.168.1.5:8080/calls"
                                      << "ntfy://***@192.168.1.5:8080/calls" << QStringList{"tk_s3cr3t"};
    QTest::newRow("ntfys user, password")
        << "ntfys://me:pa%40ss@push.example.org/calls?priority=max"
        << "https://push.example.org/calls"
        << "ntfys://***@push.example.org/calls?priority=max" << QStringList{"pa%40ss", "pa@ss", "me"};
    QTest::newRow("gotify") << "gotify://gotify.lan/AbC.dEf-123"
                            << "http://gotify.lan/message"
                            << "gotify://gotify.lan/***" << QStringList{"AbC.dEf-123"};
    QTest::newRow("gotifys, path") << "gotifys://example.org:8443/gotify/AbCdEf?priority=8"
                                   << "https://example.org:8443/gotify/message"
                                   << "gotifys://example.org:8443/gotify/***?priority=8" << QStringList{"AbCdEf"};
    QTest::newRow("pover") << "pover://uQiRzpo4DXghDmr9QzzfQu27cmVRsG@azGDORePK8gMaC0QOYAMyEEuzJnyUi"
                           << "https://api.pushover.net/1/messages.json"
                           << "pover://***@***"
                           << QStringList{"uQiRzpo4DXghDmr9QzzfQu27cmVRsG", "azGDORePK8gMaC0QOYAMyEEuzJnyUi"};
    QTest::newRow("pover, device") << "pover://USERKEY@APPTOKEN/phone?priority=2"
                                   << "https://api.pushover.net/1/messages.json"
                                   << "pover://***@***/phone?priority=2" << QStringList{"USERKEY", "APPTOKEN"};
    QTest::newRow("json") << "json://10.0.0.2:8000/hooks/klaxor"
                          << "http://10.0.0.2:8000/hooks/klaxor"
                          << "json://10.0.0.2:8000/hooks/klaxor" << QStringList{};
    QTest::newRow("jsons, login") << "jsons://bot:hunter2@hooks.example.org/in"
                                  << "https://hooks.example.org/in"
                                  << "jsons://***@hooks.example.org/in" << QStringList{"hunter2", "bot"};
    QTest::newRow("unknown scheme") << "mailto://me@example.org"
                                    << ""
                                    << "mailto://***@example.org" << QStringList{"me"};
    QTest::newRow("not a URL") << "just words"
                               << ""
                               << "just words" << QStringList{};
    QTest::newRow("gotify, no token") << "gotify://gotify.lan"
                                      << ""
                                      << "gotify://gotify.lan" << QStringList{};
    QTest::newRow("pover, no user") << "pover://APPTOKEN"
                                    << ""
                                    << "pover://***" << QStringList{"APPTOKEN"};
    QTest::newRow("bad port") << "ntfy://host:99999/t"
                              << ""
                              << "ntfy://host:99999/t" << QStringList{};
    QTest::newRow("bad priority") << "ntfy://host/t?priority=9"
                                  << ""
                                  << "ntfy://host/t?priority=9" << QStringList{};
}

void TstPush::targets() {
    QFETCH(QString, target);
    QFETCH(QString, endpoint);
    QFETCH(QString, shown);
    QFETCH(QStringList, secrets);
    QCOMPARE(secrets::maskTarget(target), shown);
    QStringList found = secrets::ofTarget(target);
    std::sort(found.begin(), found.end());
    std::sort(secrets.begin(), secrets.end());
    QCOMPARE(found, secrets);
    QString why;
    const std::optional<PushTarget> parsed = PushTarget::parse(target, &why);
    QCOMPARE(parsed.has_value(), !endpoint.isEmpty());
    if (parsed) {
        QCOMPARE(parsed->endpoint.toString(), endpoint);
        QCOMPARE(parsed->shown, shown);
        QVERIFY(!parsed->endpoint.toString().contains("@"));
    } else {
        QVERIFY(!why.isEmpty());
        push->setTargets(target);
        QCOMPARE(log.size(), 1);
        QVERIFY2(log[0].startsWith("Push target not understood") && log[0].endsWith(shown), qPrintable(log[0]));
        QVERIFY(!push->active());
    }
}

void TstPush::titles_data() {
    QTest::addColumn<Event>("event");
    QTest::addColumn<QString>("title");
    Event named = incoming();
    QTest::newRow("incoming") << named << "Klaxor: call from 01632960123 JANE DOE";
    named.name.clear();
    QTest::newRow("incoming, no name") << named << "Klaxor: call from 01632960123";
    named.shown = "01632 960123";
    QTest::newRow("incoming, as shown") << named << "Klaxor: call from 01632 960123";
    QTest::newRow("incoming, private") << Event{"incoming", kNine, "Call recieved private", "", "private"}
                                       << "Klaxor: call from private";
    QTest::newRow("incoming, no caller ID") << Event{"incoming", kNine, "Call recieved"} << "Klaxor: call";
    // The title is the push's own: never the log's spelling.
    QTest::newRow("call") << Event{"call", kNine, "Call recieved"} << "Klaxor: call";
    QTest::newRow("paged") << Event{"paged", kNine, "Message keyed: 1#", "1#"} << "Klaxor: paged (1#)";
    QTest::newRow("paged, phone") << Event{"paged", kNine, "Rang the phone"} << "Klaxor: paged";
    QTest::newRow("gave-up") << gaveUp() << "Klaxor: gave up after 3 attempts";
    QTest::newRow("modem-lost") << Event{"modem-lost", kNine, "Modem lost: COM1 (/dev/ttyACM0)"}
                                << "Klaxor: modem lost: COM1 (/dev/ttyACM0)";
    QTest::newRow("a capital word") << Event{"modem-silent", kNine, "USB modem silent"} << "Klaxor: USB modem silent";
}

void TstPush::titles() {
    QFETCH(Event, event);
    QFETCH(QString, title);
    QCOMPARE(pushTitle(event), title);
}

void TstPush::services_data() {
    QTest::addColumn<QString>("target");  // %1: the peer's host and port
    QTest::addColumn<Event>("event");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Headers>("headers");  // besides User-Agent
    QTest::addColumn<QByteArray>("body");  // the body, or its fields as JSON

    QTest::newRow("ntfy, incoming") << "ntfy://tk_abc@%1/calls" << incoming() << QByteArray("/calls")
                                    << Headers{{"authorization", "Bearer tk_abc"},
                                               {"content-type", "text/plain; charset=utf-8"},
                                               {"title", "Klaxor: call from 01632960123 JANE DOE"},
                                               {"priority", "3"},
                                               {"tags", "telephone_receiver"}}
                                    << QByteArray("Call recieved 01632960123 JANE DOE");
    QTest::newRow("ntfy, gave-up") << "ntfy://me:pw@%1/calls" << gaveUp() << QByteArray("/calls")
                                   << Headers{{"authorization", "Basic " + QByteArray("me:pw").toBase64()},
                                              {"content-type", "text/plain; charset=utf-8"},
                                              {"title", "Klaxor: gave up after 3 attempts"},
                                              {"priority", "4"},
                                              {"tags", "warning"}}
                                   << QByteArray("Gave up after 3 attempts");
    Event mueller = incoming();
    mueller.text = "Call recieved 0301234567 MÜLLER";
    mueller.caller = "0301234567";
    mueller.name = "MÜLLER";
    QTest::newRow("ntfy, a name not in ASCII")
        << "ntfy://%1/calls?priority=5" << mueller << QByteArray("/calls")
        << Headers{{"content-type", "text/plain; charset=utf-8"},
                   {"title", "=?UTF-8?B?" + QString("Klaxor: call from 0301234567 MÜLLER").toUtf8().toBase64() + "?="},
                   {"priority", "5"},
                   {"tags", "telephone_receiver"}}
        << QString("Call recieved 0301234567 MÜLLER").toUtf8();
    QTest::newRow("gotify, incoming") << "gotify://%1/AppTok3n" << incoming() << QByteArray("/message")
                                      << Headers{{"content-type", "application/json"}, {"x-gotify-key", "AppTok3n"}}
                                      << QByteArray(R"j({"message":"Call recieved 01632960123 JANE DOE","priority":5,)j"
                                                    R"j("title":"Klaxor: call from 01632960123 JANE DOE"})j");
    QTest::newRow("gotify, gave-up") << "gotify://%1/sub/AppTok3n" << gaveUp() << QByteArray("/sub/message")
                                     << Headers{{"content-type", "application/json"}, {"x-gotify-key", "AppTok3n"}}
                                     << QByteArray(R"j({"message":"Gave up after 3 attempts","priority":8,)j"
                                                   R"j("title":"Klaxor: gave up after 3 attempts"})j");
    QTest::newRow("pover, incoming") << "pover://UsErKeY@ApPtOkEn" << incoming() << QByteArray("/1/messages.json")
                                     << Headers{{"content-type", "application/x-www-form-urlencoded"}}
                                     << QByteArray(
                                            R"j({"message":"Call recieved 01632960123 JANE DOE","priority":"0",)j"
                                            R"j("title":"Klaxor: call from 01632960123 JANE DOE",)j"
                                            R"j("token":"ApPtOkEn","user":"UsErKeY"})j");
    QTest::newRow("pover, gave-up") << "pover://UsErKeY@ApPtOkEn/phone,tablet" << gaveUp()
                                    << QByteArray("/1/messages.json")
                                    << Headers{{"content-type", "application/x-www-form-urlencoded"}}
                                    << QByteArray(R"j({"device":"phone,tablet","message":"Gave up after 3 attempts",)j"
                                                  R"j("priority":"1","title":"Klaxor: gave up after 3 attempts",)j"
                                                  R"j("token":"ApPtOkEn","user":"UsErKeY"})j");
    QTest::newRow("pover, emergency") << "pover://UsErKeY@ApPtOkEn?priority=2" << gaveUp()
                                      << QByteArray("/1/messages.json")
                                      << Headers{{"content-type", "application/x-www-form-urlencoded"}}
                                      << QByteArray(R"j({"expire":"3600","message":"Gave up after 3 attempts",)j"
                                                    R"j("priority":"2","retry":"60",)j"
                                                    R"j("title":"Klaxor: gave up after 3 attempts",)j"
                                                    R"j("token":"ApPtOkEn","user":"UsErKeY"})j");
    QTest::newRow("json, incoming")
        << "json://%1/hook" << incoming() << QByteArray("/hook") << Headers{{"content-type", "application/json"}}
        << QByteArray(R"j({"caller":"01632960123","event":"incoming","line":"COM1 (/dev/ttyS0)",)j"
                      R"j("message":"","name":"JANE DOE","text":"Call recieved 01632960123 JANE DOE",)j"
                      R"j("time":"2026-12-22T09:00:05+01:00"})j");
    QTest::newRow("ntfy, modem-back") << "ntfy://%1/calls" << modemBack() << QByteArray("/calls")
                                      << Headers{{"content-type", "text/plain; charset=utf-8"},
                                                 {"title", "Klaxor: listening: COM1 (/dev/ttyACM0)"},
                                                 {"priority", "3"},
                                                 {"tags", "white_check_mark"}}
                                      << QByteArray("Listening: COM1 (/dev/ttyACM0)");
    QTest::newRow("gotify, modem-back") << "gotify://%1/AppTok3n" << modemBack() << QByteArray("/message")
                                        << Headers{{"content-type", "application/json"}, {"x-gotify-key", "AppTok3n"}}
                                        << QByteArray(R"j({"message":"Listening: COM1 (/dev/ttyACM0)","priority":5,)j"
                                                      R"j("title":"Klaxor: listening: COM1 (/dev/ttyACM0)"})j");
    QTest::newRow("json, modem-lost") << "json://%1/hook" << modemLost() << QByteArray("/hook")
                                      << Headers{{"content-type", "application/json"}}
                                      << QByteArray(
                                             R"j({"caller":"","event":"modem-lost","line":"COM1 (/dev/ttyS0)",)j"
                                             R"j("message":"","name":"","text":"Modem lost: COM1 (/dev/ttyACM0)",)j"
                                             R"j("time":"2026-12-22T09:00:05+01:00"})j");
    QTest::newRow("json, gave-up") << "json://u:p@%1/hook" << gaveUp() << QByteArray("/hook")
                                   << Headers{{"authorization", "Basic " + QByteArray("u:p").toBase64()},
                                              {"content-type", "application/json"}}
                                   << QByteArray(
                                          R"j({"caller":"01632960123","event":"gave-up","line":"COM1 (/dev/ttyS0)",)j"
                                          R"j("message":"1#","name":"","text":"Gave up after 3 attempts",)j"
                                          R"j("time":"2026-12-22T09:00:05+01:00"})j");
}

void TstPush::services() {
    QFETCH(QString, target);
    QFETCH(Event, event);
    QFETCH(QByteArray, path);
    QFETCH(Headers, headers);
    QFETCH(QByteArray, body);
    if (target.contains("%1")) target = target.arg(hostPort());
    push->setTargets(target);
    QVERIFY(push->active());
    push->send(event, "COM1 (/dev/ttyS0)");
    waitDone(1);
    QCOMPARE(peer->requests.size(), 1);
    const HttpPeer::Request &got = peer->requests[0];
    QCOMPARE(got.method, QByteArray("POST"));
    QCOMPARE(got.target, path);
    QCOMPARE(got.headers.value("user-agent"), QByteArray("Klaxor/1.5"));
    for (auto it = headers.begin(); it != headers.end(); ++it) QCOMPARE(got.headers.value(it.key()), it.value());
    // Nothing the test did not expect carries a secret.
    if (!headers.contains("authorization")) QVERIFY(!got.headers.contains("authorization"));
    const QByteArray contentType = got.headers.value("content-type");
    if (contentType == "application/x-www-form-urlencoded") {
        QJsonObject fields;
        for (const auto &[key, value] : form(got.body).asKeyValueRange()) fields.insert(key, value);
        QCOMPARE(QJsonDocument(fields).toJson(QJsonDocument::Compact), body);
    } else if (contentType == "application/json") {
        QCOMPARE(QJsonDocument(json(got.body)).toJson(QJsonDocument::Compact), body);
    } else {
        QCOMPARE(got.body, body);
    }
    QCOMPARE(lines[0].word, kPushWord.toString());
    QCOMPARE(lines[0].text.section(' ', 0, 2), PushTarget::parse(target)->serviceName() + " 200 " + event.word);
    QVERIFY2(log.isEmpty(), qPrintable(log.join('\n')));
}

void TstPush::retried_data() {
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QList<qint64>>("at");  // ms on the clock of each try
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logged");  // empty: nothing
    QTest::newRow("503, 429, 200") << QList<int>{503, 429, 200} << QList<qint64>{0, 1000, 5000} << "200"
                                   << "";
    QTest::newRow("gives up") << QList<int>{503, 502, 503} << QList<qint64>{0, 1000, 5000} << "503"
                              << "Push to ntfy://***@127.0.0.1:%1/t failed: HTTP 503, after 3 tries";
    QTest::newRow("400 at once") << QList<int>{400} << QList<qint64>{0} << "400"
                                 << "Push to ntfy://***@127.0.0.1:%1/t failed: HTTP 400";
    QTest::newRow("401 after a 500") << QList<int>{500, 401} << QList<qint64>{0, 1000} << "401"
                                     << "Push to ntfy://***@127.0.0.1:%1/t failed: HTTP 401, after 2 tries";
}

void TstPush::retried() {
    QFETCH(QList<int>, answers);
    QFETCH(QList<qint64>, at);
    QFETCH(QString, status);
    QFETCH(QString, logged);
    peer->answer(answers);
    push->setTargets(QStringLiteral("ntfy://tk_sekrit@127.0.0.1:%1/t").arg(peer->port()));
    QList<qint64> seen;
    connect(peer.get(), &HttpPeer::received, this, [&] { seen << clock->elapsedMs(); });
    push->send(gaveUp());
    for (int i = 0; i < at.size(); ++i) {
        QTRY_COMPARE(seen.size(), i + 1);
        if (i + 1 < at.size()) {
            // Answered, and waiting out its back-off: not a moment early.
            QTRY_COMPARE(push->awaitingAnswer(), 0);
            QCOMPARE(push->inFlight(), 1);
            clock->advance(at[i + 1] - at[i] - 1);
            QCOMPARE(push->awaitingAnswer(), 0);
            clock->advance(1);
            QCOMPARE(push->awaitingAnswer(), 1);
        }
    }
    QCOMPARE(seen, at);
    waitDone(1);
    QCOMPARE(lines[0].text, QStringLiteral("ntfy %1 gave-up ntfy://***@127.0.0.1:%2/t").arg(status).arg(peer->port()));
    QCOMPARE(log, logged.isEmpty() ? QStringList() : QStringList{logged.arg(peer->port())});
    // Done with: nothing left that could be tried again.
    QCOMPARE(push->inFlight(), 0);
    QCOMPARE(push->queued(), 0);
    clock->advance(60'000);
    QCOMPARE(push->awaitingAnswer(), 0);
    QCOMPARE(peer->requests.size(), at.size());
}

// A server that says nothing is asked again, as a busy one is.
void TstPush::timedOut() {
    peer->otherwise = HttpPeer::kSilent;
    push->setTargets(QStringLiteral("gotify://127.0.0.1:%1/tok").arg(peer->port()));
    push->send(gaveUp());
    QTRY_COMPARE(peer->requests.size(), 1);
    clock->advance(Push::kTimeoutMs - 1);
    QCOMPARE(push->awaitingAnswer(), 1);
    clock->advance(1);
    // The back-off runs, then the second try.
    QTRY_COMPARE(clock->nextDueInMs(), Push::kBackOffMs[0]);
    clock->advance(Push::kBackOffMs[0]);
    QTRY_COMPARE(peer->requests.size(), 2);
    clock->advance(Push::kTimeoutMs);
    QTRY_COMPARE(clock->nextDueInMs(), Push::kBackOffMs[1]);
    clock->advance(Push::kBackOffMs[1]);
    QTRY_COMPARE(peer->requests.size(), 3);
    QCOMPARE(lines.size(), 0);
    clock->advance(Push::kTimeoutMs);
    waitDone(1);
    QCOMPARE(lines[0].text, QStringLiteral("gotify timeout gave-up gotify://127.0.0.1:%1/***").arg(peer->port()));
    QCOMPARE(log, QStringList{QStringLiteral("Push to gotify://127.0.0.1:%1/*** failed: no answer in 10 seconds, "
                                             "after 3 tries")
                                  .arg(peer->port())});
    // Given up: nothing is left to try again.
    QCOMPARE(push->inFlight(), 0);
    QCOMPARE(push->queued(), 0);
    clock->advance(60'000);
    QCOMPARE(push->awaitingAnswer(), 0);
    QCOMPARE(peer->requests.size(), 3);
}

// A push sent while its server restarts: refused, then taken.
void TstPush::refusedThenServed() {
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    push->setTargets(QStringLiteral("ntfy://127.0.0.1:%1/t").arg(port));
    push->send(modemLost());
    // Refused: the back-off runs in place of the time-out.
    QTRY_COMPARE(clock->nextDueInMs(), Push::kBackOffMs[0]);
    QCOMPARE(lines.size(), 0);
    HttpPeer restarted(false, port);
    QCOMPARE(restarted.port(), port);
    clock->advance(Push::kBackOffMs[0]);
    waitDone(1);
    QCOMPARE(restarted.requests.size(), 1);
    QCOMPARE(lines[0].text, QStringLiteral("ntfy 200 modem-lost ntfy://127.0.0.1:%1/t").arg(port));
    QCOMPARE(log, QStringList());
}

// An answer without end is read no further than a service's answer needs.
void TstPush::answerBounded() {
    peer->otherwise = HttpPeer::kEndless;
    push->setTargets(QStringLiteral("json://127.0.0.1:%1/h").arg(peer->port()));
    push->send(gaveUp());
    waitDone(1);
    QCOMPARE(lines[0].text, QStringLiteral("json 200 gave-up json://127.0.0.1:%1/h").arg(peer->port()));
    QCOMPARE(log, QStringList());
    QTRY_VERIFY(peer->endlessClosed);
    // What the kernel's buffers hold besides, at most.
    QVERIFY2(peer->endlessWritten < 16 * 1024 * 1024, qPrintable(QString::number(peer->endlessWritten)));
}

void TstPush::controlCharacters_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("taken");
    QTest::newRow("gotify token, CR LF") << "gotify://127.0.0.1/TOKEN%0D%0AX-Injected: yes" << false;
    QTest::newRow("ntfy bearer, CR LF") << "ntfy://BEARER%0D%0AX-Inj: yes@127.0.0.1/t" << false;
    QTest::newRow("ntfy password, LF") << "ntfy://me:pw%0Ax@127.0.0.1/t" << false;
    QTest::newRow("json user, NUL") << "json://u%00:p@127.0.0.1/h" << false;
    QTest::newRow("ntfy topic, CR") << "ntfy://127.0.0.1/t%0D" << false;
    QTest::newRow("pover user, TAB") << "pover://user%09x@token" << false;
    QTest::newRow("pover device, DEL") << "pover://user@token/phone%7F" << false;
    QTest::newRow("gotify token, encoded letters") << "gotify://127.0.0.1/TO%4BEN" << true;
    QTest::newRow("ntfy password, encoded @") << "ntfy://me:p%40w@127.0.0.1/t" << true;
}

void TstPush::controlCharacters() {
    QFETCH(QString, target);
    QFETCH(bool, taken);
    QString why;
    QCOMPARE(PushTarget::parse(target, &why).has_value(), taken);
    if (taken) return;
    QCOMPARE(why, klaxor::said(Said::PushControlCharacter).shown());
    push->setTargets(target);
    QCOMPARE(log.size(), 1);
    QVERIFY2(log[0].startsWith("Push target not understood (a control character"), qPrintable(log[0]));
    QVERIFY(!log[0].contains('\r') && !log[0].contains('\n'));
}

void TstPush::queueLimit() {
    peer->otherwise = HttpPeer::kSilent;
    push->setTargets(QStringLiteral("json://127.0.0.1:%1/h").arg(peer->port()));
    const int count = 500;
    for (int i = 1; i <= count; ++i) push->send(Event{"gave-up", kNine, QString::number(i)});
    QCOMPARE(push->inFlight(), Push::kMaxInFlight);
    QCOMPARE(push->queued(), Push::kMaxQueued);
    const int dropped = count - Push::kMaxInFlight - Push::kMaxQueued;
    // The first drop is said at once, the rest when the minute is up.
    QCOMPARE(log, QStringList{"Push queue full: 1 dropped"});
    QTRY_COMPARE(peer->requests.size(), Push::kMaxInFlight);
    // The four time out at each try, and hold their places meanwhile.
    constexpr qint64 kTried = Push::kTries * Push::kTimeoutMs + Push::kBackOffMs[0] + Push::kBackOffMs[1];
    for (int i = 1; i < Push::kTries; ++i) {
        clock->advance(Push::kTimeoutMs);
        QTRY_VERIFY(clock->nextDueInMs() == Push::kBackOffMs[size_t(i - 1)]);
        clock->advance(Push::kBackOffMs[size_t(i - 1)]);
        QTRY_COMPARE(peer->requests.size(), (i + 1) * Push::kMaxInFlight);
    }
    QCOMPARE(push->queued(), Push::kMaxQueued);
    clock->advance(Push::kTimeoutMs);
    // Given up; the next four go, the oldest queued first.
    const int first = Push::kTries * Push::kMaxInFlight;
    QTRY_COMPARE(peer->requests.size(), first + Push::kMaxInFlight);
    QCOMPARE(json(peer->requests[first].body).value("text").toString(), QString::number(dropped + 4 + 1));
    clock->advance(DropCount::kGapMs - kTried - 1);
    QCOMPARE(said("Push queue full"), QStringList{"Push queue full: 1 dropped"});
    clock->advance(1);
    QCOMPARE(said("Push queue full"), (QStringList{"Push queue full: 1 dropped",
                                                   QStringLiteral("Push queue full: %1 dropped").arg(dropped - 1)}));
    // One round of three tries has made room for four; 30 more drop 26,
    // said at exit, within the minute.
    log.clear();
    QCOMPARE(push->queued(), Push::kMaxQueued - Push::kMaxInFlight);
    for (int i = 0; i < 30; ++i) push->send(Event{"gave-up", kNine, "late"});
    QCOMPARE(log, QStringList());
    push->finish();
    QCOMPARE(log, (QStringList{"Push queue full: 26 dropped",
                               QStringLiteral("Pushes not sent at exit: %1").arg(Push::kMaxQueued + 4)}));
    QCOMPARE(push->queued(), 0);
}

void TstPush::pushoverCut() {
    push->setTargets("pover://user@token");
    Event event = gaveUp();
    event.text = QString(1000, 'a') + QString(100, QChar(0x00e9));
    push->send(event);
    Event emoji = gaveUp();
    emoji.text = QString(1023, 'b') + QString::fromUtf8("\xf0\x9f\x93\x9e");  // the pair would end past 1024
    push->send(emoji);
    waitDone(2);
    QCOMPARE(form(peer->requests[0].body).value("message"), QString(1000, 'a') + QString(24, QChar(0x00e9)));
    QCOMPARE(form(peer->requests[1].body).value("message"), QString(1023, 'b'));
}

void TstPush::onlyChosenEvents() {
    push->setTargets(QStringLiteral("json://127.0.0.1:%1/h").arg(peer->port()));
    push->setEvents(" paged , modem-lost");
    for (const char *word : {"incoming", "call", "paged", "command", "push", "modem-lost"})
        push->send(Event{word, kNine, "x"});
    waitDone(2);
    QCOMPARE(json(peer->requests[0].body).value("event").toString(), QString("paged"));
    QCOMPARE(json(peer->requests[1].body).value("event").toString(), QString("modem-lost"));
}

void TstPush::networkOnlyWhenPushing() {
    push->setTargets({});
    push->send(incoming());
    QVERIFY(!push->transportLoaded());
    push->setTargets(QStringLiteral("json://127.0.0.1:%1/h").arg(peer->port()));
    QVERIFY(!push->transportLoaded());
    push->send(Event{"call", kNine});  // not one of the events
    QVERIFY(!push->transportLoaded());
    push->send(incoming());
    QVERIFY(push->transportLoaded());
    waitDone(1);
}

void TstPush::withoutThePlugin_data() {
    QTest::addColumn<QString>("folder");  // what the plugin folder holds under the plugin's name
    QTest::addColumn<QString>("why");     // FILE for the plugin's path there
    QTest::newRow("nothing") << "nothing"
                             << "FILE not found";
    QTest::newRow("another kind of plugin")
        << "mqtt" << u"FILE is a plugin for %1, not %2"_s.arg(KLAXOR_MQTT_IID, KLAXOR_PUSH_IID);
    QTest::newRow("no plugin at all") << "text"
                                      << "FILE not loaded: ";
}

// Said once, as a warning naming the file and what is wrong; every push
// then ends as failed, none sent.
void TstPush::withoutThePlugin() {
    QFETCH(QString, folder);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(pluginFile(Plugin::Push));
    if (folder == u"mqtt") QVERIFY(QFile::copy(QStringLiteral(KLAXOR_PLUGIN_DIR "/") + pluginFile(Plugin::Mqtt), path));
    if (folder == u"text") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a library\n");
    }
    setPluginDirs({dir.path()});
    QList<Phrase> warnings;
    connect(push.get(), &Push::warning, this, [&warnings](const Phrase &text) { warnings << text; });
    push->setTargets(QStringLiteral("json://127.0.0.1:%1/h").arg(peer->port()));
    push->send(incoming());
    push->send(incoming());
    waitDone(2);
    setPluginDirs({QStringLiteral(KLAXOR_PLUGIN_DIR)});
    QCOMPARE(warnings.size(), 1);
    why.replace(u"FILE"_s, path);
    QVERIFY2(warnings[0].source().startsWith(u"Push cannot send: "_s + why), qPrintable(warnings[0].source()));
    QVERIFY(peer->requests.isEmpty());
    QCOMPARE(log, QStringList{});  // the warning is the only line
}

// HTTPS checks the server against the system's certificates: a
// self-signed one is refused, and nothing is sent.
void TstPush::httpsChecksTheCertificate() {
    HttpPeer tls(true);
    push->setTargets(QStringLiteral("ntfys://tk_x@127.0.0.1:%1/t").arg(tls.port()));
    push->send(gaveUp());
    waitDone(1);
    QCOMPARE(tls.requests.size(), 0);
    QCOMPARE(lines[0].text, QStringLiteral("ntfy failed gave-up ntfys://***@127.0.0.1:%1/t").arg(tls.port()));
    QCOMPARE(log.size(), 1);
    QVERIFY2(log[0].startsWith(QStringLiteral("Push to ntfys://***@127.0.0.1:%1/t failed: SSL").arg(tls.port())),
             qPrintable(log[0]));
}

QTEST_GUILESS_MAIN(TstPush)
#include "tst_push.moc"
