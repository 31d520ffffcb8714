// What a cellular modem's information responses say, read whole lines at a time.
#include "modem/cellularreplies.h"

#include <QtTest>

using namespace klaxor;

class TstCellularReplies : public QObject {
    Q_OBJECT
private slots:
    void simState_data();
    void simState();
    void registration_data();
    void registration();
    void better();
    void signal_data();
    void signal();
    void callStatus_data();
    void callStatus();
    void connectedLineAndReference();
    void meanings_data();
    void meanings();
};

void TstCellularReplies::simState_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("state");  // -1: not a SIM state
    QTest::newRow("ready") << QByteArray("+CPIN: READY") << int(SimState::Ready);
    QTest::newRow("no space") << QByteArray("+CPIN:READY") << int(SimState::Ready);
    QTest::newRow("quoted") << QByteArray("+CPIN: \"SIM PIN\"") << int(SimState::WantsPin);
    QTest::newRow("PIN") << QByteArray("+CPIN: SIM PIN") << int(SimState::WantsPin);
    QTest::newRow("PUK") << QByteArray("+CPIN: SIM PUK") << int(SimState::WantsPuk);
    QTest::newRow("PIN2 guards no calls") << QByteArray("+CPIN: SIM PIN2") << int(SimState::Ready);
    QTest::newRow("device locked") << QByteArray("+CPIN: PH-NET PIN") << int(SimState::LockedToo);
    QTest::newRow("unknown code") << QByteArray("+CPIN: NOT READY") << int(SimState::Other);
    QTest::newRow("another report") << QByteArray("+CREG: 0,1") << -1;
    QTest::newRow("prefix alone") << QByteArray("+CPIN") << -1;
    QTest::newRow("longer name") << QByteArray("+CPINR: 3") << -1;
}

void TstCellularReplies::simState() {
    QFETCH(QByteArray, line);
    QFETCH(int, state);
    const auto got = parseSimState(line);
    QCOMPARE(got ? int(*got) : -1, state);
}

void TstCellularReplies::registration_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("state");  // -1: not understood
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("cell");
    using R = Registration;
    QTest::newRow("query, home") << QByteArray("+CREG: 0,1") << int(R::Home) << ""
                                 << "";
    QTest::newRow("query, roaming") << QByteArray("+CREG: 0,5") << int(R::Roaming) << ""
                                    << "";
    QTest::newRow("query, searching") << QByteArray("+CREG: 0,2") << int(R::Searching) << ""
                                      << "";
    QTest::newRow("query, denied") << QByteArray("+CREG: 0,3") << int(R::Denied) << ""
                                   << "";
    QTest::newRow("query, none") << QByteArray("+CREG: 0,0") << int(R::None) << ""
                                 << "";
    QTest::newRow("query, unknown") << QByteArray("+CREG: 0,4") << int(R::Unknown) << ""
                                    << "";
    QTest::newRow("query with the cell") << QByteArray("+CREG: 2,1,\"00C3\",\"1A2B3C\",7") << int(R::Home) << "00C3"
                                         << "1A2B3C";
    QTest::newRow("LTE query") << QByteArray("+CEREG: 2,5,\"1F\",\"01A2B3C4\",7") << int(R::Roaming) << "1F"
                               << "01A2B3C4";
    QTest::newRow("packet query") << QByteArray("+CGREG: 0,1") << int(R::Home) << ""
                                  << "";
    QTest::newRow("SMS only, home") << QByteArray("+CEREG: 0,6") << int(R::Home) << ""
                                    << "";
    QTest::newRow("SMS only, roaming") << QByteArray("+CEREG: 0,7") << int(R::Roaming) << ""
                                       << "";
    QTest::newRow("emergency only") << QByteArray("+CEREG: 0,8") << int(R::None) << ""
                                    << "";
    // What the modem sends by itself (AT+CREG=1 or 2): the state first.
    QTest::newRow("report, home") << QByteArray("+CREG: 1") << int(R::Home) << ""
                                  << "";
    QTest::newRow("report, searching") << QByteArray("+CREG: 2") << int(R::Searching) << ""
                                       << "";
    QTest::newRow("report with the cell") << QByteArray("+CREG: 5,\"00C3\",\"1A2B\",2") << int(R::Roaming) << "00C3"
                                          << "1A2B";
    QTest::newRow("a state not known") << QByteArray("+CREG: 0,11") << -1 << ""
                                       << "";
    QTest::newRow("not a number") << QByteArray("+CREG: 0,x") << -1 << ""
                                  << "";
    QTest::newRow("empty") << QByteArray("+CREG: ") << -1 << ""
                           << "";
    QTest::newRow("quote left open") << QByteArray("+CREG: 2,1,\"00C3") << -1 << ""
                                     << "";
    QTest::newRow("another report") << QByteArray("+CSQ: 20,99") << -1 << ""
                                    << "";
}

void TstCellularReplies::registration() {
    QFETCH(QByteArray, line);
    QFETCH(int, state);
    QFETCH(QString, area);
    QFETCH(QString, cell);
    const auto got = parseRegistration(line);
    QCOMPARE(got ? int(got->state) : -1, state);
    if (!got) return;
    QCOMPARE(got->area, area);
    QCOMPARE(got->cell, cell);
    QCOMPARE(got->registered(), got->state == Registration::Home || got->state == Registration::Roaming);
}

void TstCellularReplies::better() {
    using R = Registration;
    const QList<R> order{R::Home, R::Roaming, R::Searching, R::Unknown, R::Denied, R::None};
    for (qsizetype i = 0; i < order.size(); ++i)
        for (qsizetype j = i; j < order.size(); ++j) {
            QCOMPARE(klaxor::better(order[i], order[j]), order[i]);
            QCOMPARE(klaxor::better(order[j], order[i]), order[i]);
        }
}

void TstCellularReplies::signal_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("dBm");
    QTest::addColumn<int>("bars");
    QTest::newRow("none") << QByteArray("+CSQ: 0,99") << true << true << -113 << 0;
    QTest::newRow("1") << QByteArray("+CSQ: 1,99") << true << true << -111 << 0;
    QTest::newRow("marginal") << QByteArray("+CSQ: 2,0") << true << true << -109 << 1;
    QTest::newRow("9") << QByteArray("+CSQ: 9,99") << true << true << -95 << 1;
    QTest::newRow("ok") << QByteArray("+CSQ: 10,99") << true << true << -93 << 2;
    QTest::newRow("good") << QByteArray("+CSQ: 15,99") << true << true << -83 << 3;
    QTest::newRow("excellent") << QByteArray("+CSQ: 20,99") << true << true << -73 << 4;
    QTest::newRow("strongest") << QByteArray("+CSQ: 31,99") << true << true << -51 << 4;
    QTest::newRow("unknown") << QByteArray("+CSQ: 99,99") << true << false << 0 << 0;
    QTest::newRow("out of range") << QByteArray("+CSQ: 64,99") << true << false << 0 << 0;
    QTest::newRow("one figure") << QByteArray("+CSQ: 20") << false << false << 0 << 0;
    QTest::newRow("words") << QByteArray("+CSQ: good,99") << false << false << 0 << 0;
}

void TstCellularReplies::signal() {
    QFETCH(QByteArray, line);
    QFETCH(bool, parsed);
    QFETCH(bool, known);
    QFETCH(int, dBm);
    QFETCH(int, bars);
    const auto got = parseSignal(line);
    QCOMPARE(got.has_value(), parsed);
    if (!got) return;
    QCOMPARE(got->known(), known);
    QCOMPARE(got->dBm(), dBm);
    QCOMPARE(got->bars(), bars);
}

void TstCellularReplies::callStatus_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("state");  // -1: not understood
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<bool>("voice");
    QTest::addColumn<QString>("number");
    using S = CallStatus::State;
    QTest::newRow("dialling") << QByteArray("+CLCC: 1,0,2,0,0,\"+447700900123\",145") << int(S::Dialling) << true
                              << true << "+447700900123";
    QTest::newRow("alerting") << QByteArray("+CLCC: 1,0,3,0,0,\"07700900123\",129") << int(S::Alerting) << true << true
                              << "07700900123";
    QTest::newRow("active") << QByteArray("+CLCC: 1,0,0,0,0,\"07700900123\",129,\"\"") << int(S::Active) << true << true
                            << "07700900123";
    QTest::newRow("incoming") << QByteArray("+CLCC: 2,1,4,0,0,\"5551234\",129") << int(S::Incoming) << false << true
                              << "5551234";
    QTest::newRow("data call, no number") << QByteArray("+CLCC: 1,0,0,1,0") << int(S::Active) << true << false << "";
    QTest::newRow("a state not known") << QByteArray("+CLCC: 1,0,7,0,0") << int(S::Other) << true << true << "";
    QTest::newRow("too few fields") << QByteArray("+CLCC: 1,0,0") << -1 << false << false << "";
    QTest::newRow("direction not known") << QByteArray("+CLCC: 1,2,0,0,0") << -1 << false << false << "";
    QTest::newRow("not a number") << QByteArray("+CLCC: 1,0,x,0,0") << -1 << false << false << "";
}

void TstCellularReplies::callStatus() {
    QFETCH(QByteArray, line);
    QFETCH(int, state);
    QFETCH(bool, outgoing);
    QFETCH(bool, voice);
    QFETCH(QString, number);
    const auto got = parseCallStatus(line);
    QCOMPARE(got ? int(got->state) : -1, state);
    if (!got) return;
    QCOMPARE(got->outgoing, outgoing);
    QCOMPARE(got->voice, voice);
    QCOMPARE(got->number, number);
    QCOMPARE(got->ringingOut(), got->state == CallStatus::State::Dialling || got->state == CallStatus::State::Alerting);
}

void TstCellularReplies::connectedLineAndReference() {
    const auto colp = parseConnectedLine("+COLP: \"+447700900123\",145,,,\"JANE\u202eDOE\"");
    QVERIFY(colp);
    QCOMPARE(colp->number, QStringLiteral("+447700900123"));
    QCOMPARE(colp->name, QStringLiteral("JANEDOE"));  // the direction override gone
    QVERIFY(!parseConnectedLine("+CLIP: \"5551234\",129"));
    QCOMPARE(parseSubmitReference("+CMGS: 12"), std::optional<int>(12));
    QCOMPARE(parseSubmitReference("+CMGS: 255,\"24/01/03,12:00:00+00\""), std::optional<int>(255));
    QCOMPARE(parseSubmitReference("+CMGS: 256"), std::nullopt);
    QCOMPARE(parseSubmitReference("+CMGS: x"), std::nullopt);
    QCOMPARE(parseSubmitReference("+CMSS: 3"), std::nullopt);
}

void TstCellularReplies::meanings_data() {
    QTest::addColumn<bool>("message");  // a +CMS error, else +CME
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("meaning");
    QTest::newRow("CME 16") << false << 16 << "incorrect password";
    QTest::newRow("CME 30") << false << 30 << "no network service";
    QTest::newRow("CME 4") << false << 4 << "operation not supported";
    QTest::newRow("CME not known") << false << 777 << "";
    QTest::newRow("CMS 330") << true << 330 << "message centre address unknown";
    QTest::newRow("CMS 500") << true << 500 << "unknown error";
    QTest::newRow("CMS network cause") << true << 42 << "network congested";
    // The same number means another thing to each.
    QTest::newRow("CMS 16 not known") << true << 16 << "";
    QTest::newRow("CMS 30") << true << 30 << "unknown subscriber";
}

void TstCellularReplies::meanings() {
    QFETCH(bool, message);
    QFETCH(int, code);
    QFETCH(QString, meaning);
    const Phrase got = message ? cmsErrorMeaning(code) : cmeErrorMeaning(code);
    QCOMPARE(got.source(), meaning);
}

QTEST_MAIN(TstCellularReplies)
#include "tst_cellularreplies.moc"
