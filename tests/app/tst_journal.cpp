// The journal's priorities: what went wrong is found with
// `journalctl -p warning`, and a step of the cycle is not.
#include "app/journal.h"
#include "core/event.h"

#include <QtTest>

using namespace klaxor;

// Lets a Priority travel in a QVariant, which the data columns and QFETCH need. The macro has to
// stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(klaxor::Priority)

class TstJournal : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: logLines_data() fills the table, then logLines() runs once
    // for each row. Renaming one without the other breaks the pair.
    void logLines_data();
    void logLines();
    void events_data();
    void events();
};

// Each row is a whole log line and the priority it must get. logPriority() is given nothing but
// this text, so rewording a log line elsewhere can change its priority; the row here should then
// change with it.
void TstJournal::logLines_data() {
    QTest::addColumn<QString>("english");
    QTest::addColumn<Priority>("priority");
    // Three push failures with different schemes and causes: an HTTP status, a refused connection
    // and a time-out. The last has no "after 3 tries", so the priority must not hang on that
    // ending.
    QTest::newRow("push, HTTP 500") << "Push to ntfy://***@127.0.0.1:8080/t failed: HTTP 500, after 3 tries"
                                    << Priority::Warning;
    QTest::newRow("push, refused") << "Push to json://127.0.0.1:9/h failed: Connection refused, after 3 tries"
                                   << Priority::Warning;
    QTest::newRow("push, time-out") << "Push to gotify://127.0.0.1:9/*** failed: no answer in 10 seconds"
                                    << Priority::Warning;
    QTest::newRow("push target") << "Push target not understood (no host): ntfy://" << Priority::Warning;
    QTest::newRow("push plugin") << "Push cannot send: libklaxorpush.so not found" << Priority::Warning;
    QTest::newRow("push queue") << "Push queue full: 3 dropped" << Priority::Warning;
    QTest::newRow("MQTT not reached") << "MQTT broker not reached (Connection refused); trying again"
                                      << Priority::Warning;
    QTest::newRow("MQTT lost") << "MQTT broker lost (keep-alive missed); trying again" << Priority::Warning;
    QTest::newRow("MQTT refused") << "MQTT broker refused the connection: not authorised" << Priority::Warning;
    QTest::newRow("MQTT not started") << "MQTT not started: the broker is not an mqtt:// or mqtts:// address"
                                      << Priority::Warning;
    // Nothing has failed here, yet the line must still be found among the warnings because it
    // tells of an open door.
    QTest::newRow("MQTT commands open")
        << "MQTT commands are on with neither credentials nor TLS: anyone on the broker can use them"
        << Priority::Warning;
    QTest::newRow("MQTT outbox") << "MQTT events dropped while the broker was away: 5" << Priority::Warning;
    QTest::newRow("phone book") << "Phone book /home/u/book.vcf not read: Permission denied" << Priority::Warning;
    QTest::newRow("phone book too large")
        << "Phone book /home/u/book.vcf not read: larger than 5 MB" << Priority::Warning;
    QTest::newRow("store exposed") << "Warning: /home/u/Klaxor.conf holds a secret and others may read it (chmod "
                                      "600 it)"
                                   << Priority::Warning;
    QTest::newRow("network plugin") << "Calls from the network off: libklaxornetwork.so not found" << Priority::Warning;
    QTest::newRow("NCID feed not started") << "NCID feed not started: address in use" << Priority::Warning;
    QTest::newRow("NCID client dropped") << "NCID client 192.0.2.7:4711 dropped: it does not read" << Priority::Warning;
    QTest::newRow("setting not used") << "Setting probe=often not used: not a number" << Priority::Warning;
    // From here on the rows are Info. This one shares its first words with "NCID feed not started"
    // above, so "NCID feed" alone must not make a warning.
    QTest::newRow("NCID feed on") << "NCID feed on 127.0.0.1:3333" << Priority::Info;
    // The same contrast for MQTT: a broker reached is Info, while one lost or not reached is a
    // Warning.
    QTest::newRow("MQTT connected") << "MQTT connected to 127.0.0.1" << Priority::Info;
    QTest::newRow("call") << "Call recieved 01632 960123 JANE DOE" << Priority::Info;
    QTest::newRow("installed") << "Klaxor installed" << Priority::Info;
    QTest::newRow("MQTT command") << "Suspend from MQTT" << Priority::Info;
    // Holds both "Push to" and "failed:", but not at the start. A search for those words anywhere
    // in the line would fail this row; a caller's name must not be able to raise a warning.
    QTest::newRow("a push word inside") << "Caller Push to me failed: no" << Priority::Info;
}

// Compared as int, so a failed row prints both priorities as numbers.
void TstJournal::logLines() {
    QFETCH(QString, english);
    QFETCH(Priority, priority);
    QCOMPARE(int(logPriority(english)), int(priority));
}

// Events carry a word besides their text. The row is mostly named after the word; the two
// "not-paged" rows need names of their own.
void TstJournal::events_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Priority>("priority");
    // One failed page is a Warning, since another attempt may follow; giving up, in the next row,
    // is an Error.
    QTest::newRow("page-failed") << "page-failed"
                                 << "Page failed (no reply)" << Priority::Warning;
    QTest::newRow("gave-up") << "gave-up"
                             << "Gave up after 3 attempts" << Priority::Error;
    QTest::newRow("modem-lost") << "modem-lost"
                                << "Modem lost: COM1" << Priority::Error;
    QTest::newRow("modem-silent") << "modem-silent"
                                  << "No modem answers: COM1" << Priority::Error;
    QTest::newRow("callmonitor-lost") << "callmonitor-lost"
                                      << "Call monitor lost: connection refused" << Priority::Error;
    // The return of a lost source is Info, though its loss is an Error.
    QTest::newRow("callmonitor-back") << "callmonitor-back"
                                      << "Call monitor back: fritz.box:1012" << Priority::Info;
    QTest::newRow("ncid-lost") << "ncid-lost"
                               << "NCID server lost: no answer" << Priority::Error;
    // Error even though the text says "trying again"; the MQTT log lines with the same ending are
    // only a Warning.
    QTest::newRow("sip-lost") << "sip-lost"
                              << "SIP registrar not reached (Connection timed out); trying again" << Priority::Error;
    QTest::newRow("sip-back") << "sip-back"
                              << "SIP line registered: sip:klaxor@pbx.example" << Priority::Info;
    QTest::newRow("modem-back") << "modem-back"
                                << "Listening: COM1" << Priority::Info;
    QTest::newRow("modem-reset") << "modem-reset"
                                 << "Modem reset over USB: /dev/ttyACM0 (/dev/bus/usb/001/005)" << Priority::Warning;
    // A Warning even with exit status 0: the power cycle worked, but the modem had needed it.
    QTest::newRow("modem-power-cycled") << "modem-power-cycled"
                                        << "Modem power-cycled (exit status 0)" << Priority::Warning;
    QTest::newRow("modem-recovery-gave-up") << "modem-recovery-gave-up"
                                            << "Modem recovery gave up" << Priority::Error;
    // This row and the next have the same word but differ in priority, so the word alone cannot
    // settle it. A missing pager number keeps pages from going out and is a Warning; a rule that
    // held the page back is Info.
    QTest::newRow("not paged, no number") << "not-paged"
                                          << "not paged: no pager number set" << Priority::Warning;
    QTest::newRow("not paged, a rule") << "not-paged"
                                       << "Not paged (Never page for)" << Priority::Info;
    QTest::newRow("paged") << "paged"
                           << "Message keyed: 1#" << Priority::Info;
}

void TstJournal::events() {
    QFETCH(QString, word);
    QFETCH(QString, text);
    QFETCH(Priority, priority);
    // Word and text are both passed, as the "not-paged" rows need; the member between them is left
    // empty.
    QCOMPARE(int(eventPriority(Event{word, {}, text})), int(priority));
}

// Runs on a QCoreApplication, so the test needs no display. The moc file is included after it
// because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TstJournal)
#include "tst_journal.moc"
