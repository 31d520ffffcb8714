// The klaxor-modemsim tool as a user runs it: a separate process, its
// device opened with QSerialPort, its printout read back. Real time here,
// so every delay is the shortest the tool accepts.

#include "support/lineprocess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 10'000;  // only ever reached when something is wrong

// The tool, ended after 10 s unless the test says when.
class Tool : public klaxor::test::LineProcess {
public:
    explicit Tool(const QStringList &args)
        : LineProcess(QStringLiteral(KLAXOR_MODEMSIM_PATH),
                      args.contains(QStringLiteral("--quit-after"))
                          ? args
                          : args + QStringList{QStringLiteral("--quit-after"), QStringLiteral("10")}) {}
    // The first line of the printout, or empty.
    QString device() { return waitFor(QStringLiteral("Device: ")).mid(8); }
};

// Reads until a whole result code ("\r\nCODE\r\n") ends what came, or the time is up.
QByteArray readReply(QSerialPort &port, int timeoutMs = kWaitMs) {
    static const QRegularExpression whole(QStringLiteral("\r\n[^\r\n]+\r\n$"));
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (!whole.match(QString::fromLatin1(got)).hasMatch() && t.elapsed() < timeoutMs) {
        port.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - t.elapsed())));
        got += port.readAll();
    }
    return got;
}

QByteArray command(QSerialPort &port, const QByteArray &text, int timeoutMs = kWaitMs) {
    port.write(text + '\r');
    port.waitForBytesWritten(kWaitMs);
    return readReply(port, timeoutMs);
}

}  // namespace

class TstModemSimCli : public QObject {
    Q_OBJECT

private slots:
    void ringsAndExitsCleanly();
    void reportsDialsKeysAndHangUps();
    void failures_data();
    void failures();
    void quitsAfterAndRejectsBadOptions();
    void callerId_data();
    void callerId();
    void callerIdCommands();

private:
    std::unique_ptr<QSerialPort> openDevice(Tool &tool) {
        const QString dev = tool.device();
        if (dev.isEmpty()) return {};
        auto port = std::make_unique<QSerialPort>(dev);
        if (!port->open(QIODevice::ReadWrite)) return {};
        // Echo off, so each read below is a bare result code.
        if (command(*port, "ATE0") != "ATE0\r\r\nOK\r\n") return {};
        return port;
    }
};

void TstModemSimCli::ringsAndExitsCleanly() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("modem"));
    // Its own end after its rings: a third ring, 0.1 s after the second,
    // would come before it however slow the machine.
    Tool tool({QStringLiteral("--link"), link, QStringLiteral("--ring-once-after"), QStringLiteral("0.1"),
               QStringLiteral("--rings"), QStringLiteral("2"), QStringLiteral("--ring-interval"), QStringLiteral("0.1"),
               QStringLiteral("--quit-after"), QStringLiteral("5")});
    const QString dev = tool.device();
    QVERIFY(dev.startsWith(QLatin1String("/dev/pts/")));
    // The link is made after the device line is printed.
    QVERIFY2(!tool.waitFor(QStringLiteral("Linked")).isEmpty(), qPrintable(tool.seen()));
    QCOMPARE(QFileInfo(link).symLinkTarget(), dev);

    QSerialPort port(link);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    const QRegularExpression ring(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d RING$"));
    QVERIFY2(ring.match(tool.waitFor(QStringLiteral("RING"))).hasMatch(), qPrintable(tool.seen()));
    QVERIFY(!tool.waitFor(QStringLiteral("RING")).isEmpty());
    QByteArray got;
    while (got.size() < 16 && port.waitForReadyRead(kWaitMs)) got += port.readAll();
    QCOMPARE(got, QByteArray("\r\nRING\r\n\r\nRING\r\n"));
    // Two rings a call, no third: none before the tool ended.
    QVERIFY(tool.ended(20'000));
    QStringList after;
    for (QString line; !(line = tool.next()).isNull();) after << line;
    QVERIFY2(after.filter(QStringLiteral("RING")).isEmpty(), qPrintable(tool.seen()));
    QCOMPARE(tool.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.process().exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());

    // Ended by a signal, it removes its link too.
    Tool other({QStringLiteral("--link"), link});
    QVERIFY2(!other.waitFor(QStringLiteral("Linked")).isEmpty(), qPrintable(other.seen()));
    QVERIFY(QFileInfo(link).isSymLink());
    other.process().terminate();
    QVERIFY(other.ended());
    QCOMPARE(other.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.process().exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TstModemSimCli::reportsDialsKeysAndHangUps() {
    Tool tool({QStringLiteral("--dial-delay"), QStringLiteral("50")});
    auto port = openDevice(tool);
    QVERIFY2(port, qPrintable(tool.seen()));

    QElapsedTimer t;
    t.start();
    QCOMPARE(command(*port, "ATDT0;"), QByteArray("\r\nOK\r\n"));
    QVERIFY(t.elapsed() >= 45);
    const QRegularExpression dialled(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d Dialled number 0$"));
    QVERIFY2(dialled.match(tool.waitFor(QStringLiteral("Dialled"))).hasMatch(), qPrintable(tool.seen()));

    QCOMPARE(command(*port, "ATDT1#;"), QByteArray("\r\nOK\r\n"));
    QVERIFY2(tool.waitFor(QStringLiteral("Keyed")).endsWith(QLatin1String(" Keyed message 1#")),
             qPrintable(tool.seen()));
    QCOMPARE(command(*port, "ATH;"), QByteArray("\r\nOK\r\n"));
    QVERIFY2(tool.waitFor(QStringLiteral("Hung up")).endsWith(QLatin1String(" Hung up")), qPrintable(tool.seen()));

    // On hook again: the next dial is a new number, not a key.
    QCOMPARE(command(*port, "ATDT2;"), QByteArray("\r\nOK\r\n"));
    QVERIFY2(!tool.waitFor(QStringLiteral("Dialled number 2")).isEmpty(), qPrintable(tool.seen()));
}

void TstModemSimCli::failures_data() {
    QTest::addColumn<QStringList>("args");
    // Each step: the command, then its expected result code ("" = none).
    QTest::addColumn<QByteArrayList>("steps");
    QTest::addColumn<QString>("printed");

    const QByteArray ok("OK");
    QTest::newRow("busy once") << QStringList{QStringLiteral("--fail"), QStringLiteral("busy"),
                                              QStringLiteral("--fail-count"), QStringLiteral("1")}
                               << QByteArrayList{"ATDT0;", "BUSY", "ATH;", ok, "ATDT0;", ok, "ATDT1#;", ok}
                               << QStringLiteral("Replied BUSY");
    QTest::newRow("busy always") << QStringList{QStringLiteral("--fail"), QStringLiteral("busy")}
                                 << QByteArrayList{"ATDT0;", "BUSY", "ATDT0;", "BUSY"}
                                 << QStringLiteral("Replied BUSY");
    QTest::newRow("error on keying once")
        << QStringList{QStringLiteral("--fail"), QStringLiteral("error-on-keying"), QStringLiteral("--fail-count"),
                       QStringLiteral("1")}
        << QByteArrayList{"ATDT0;", ok, "ATDT1#;", "ERROR", "ATH;", ok, "ATDT0;", ok, "ATDT1#;", ok}
        << QStringLiteral("Replied ERROR");
    QTest::newRow("silence once") << QStringList{QStringLiteral("--fail"), QStringLiteral("silence"),
                                                 QStringLiteral("--fail-count"), QStringLiteral("1")}
                                  << QByteArrayList{"ATDT0;", "", "ATH;", ok, "ATDT0;", ok}
                                  << QStringLiteral("Not answering");
}

void TstModemSimCli::failures() {
    QFETCH(QStringList, args);
    QFETCH(QByteArrayList, steps);
    QFETCH(QString, printed);

    Tool tool(args + QStringList{QStringLiteral("--dial-delay"), QStringLiteral("20")});
    auto port = openDevice(tool);
    QVERIFY2(port, qPrintable(tool.seen()));
    for (qsizetype i = 0; i + 1 < steps.size(); i += 2) {
        const QByteArray &want = steps[i + 1];
        // Silence can only be told from slowness by waiting well past the delay.
        const QByteArray got = command(*port, steps[i], want.isEmpty() ? 500 : kWaitMs);
        QCOMPARE(got, want.isEmpty() ? QByteArray() : "\r\n" + want + "\r\n");
    }
    QVERIFY2(!tool.waitFor(printed).isEmpty(), qPrintable(tool.seen()));
}

void TstModemSimCli::quitsAfterAndRejectsBadOptions() {
    QProcess quick;
    quick.start(QStringLiteral(KLAXOR_MODEMSIM_PATH), {QStringLiteral("--quit-after"), QStringLiteral("0.1")});
    QVERIFY(quick.waitForFinished(kWaitMs));
    QCOMPARE(quick.exitCode(), 0);
    QVERIFY(quick.readAllStandardOutput().startsWith("Device: /dev/pts/"));

    QProcess bad;
    bad.start(QStringLiteral(KLAXOR_MODEMSIM_PATH), {QStringLiteral("--fail"), QStringLiteral("sometimes")});
    QVERIFY(bad.waitForFinished(kWaitMs));
    QVERIFY(bad.exitCode() != 0);
    QVERIFY(bad.readAllStandardOutput().isEmpty());
}

void TstModemSimCli::callerId_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QRegularExpression>("heard");  // what two rings of a call bring
    const QString date = QStringLiteral("DATE = \\d{4}\r\nTIME = \\d{4}\r\n");
    QTest::newRow("us") << QStringList{"--cid", "5551234,JOHN SMITH"}
                        << QRegularExpression("^\r\nRING\r\n\r\n" + date +
                                              "NMBR = 5551234\r\nNAME = JOHN SMITH\r\n\r\n\r\nRING\r\n$");
    QTest::newRow("uk") << QStringList{"--cid", "01632960123", "--cid-format", "uk"}
                        << QRegularExpression("^\r\nDATE=\\d{4}\r\nTIME=\\d{4}\r\nNMBR=01632960123\r\n\r\n"
                                              "\r\nRING\r\n\r\nRING\r\n$");
    QTest::newRow("clip") << QStringList{"--cid", "+447700900123,ANN", "--cid-format", "clip"}
                          << QRegularExpression(
                                 "^(\r\nRING\r\n\r\n\\+CLIP: \"\\+447700900123\",145,,,\"ANN\",0\r\n){2}$");
    QTest::newRow("private") << QStringList{"--cid-format", "private"}
                             << QRegularExpression("^\r\nRING\r\n\r\n" + date +
                                                   "NMBR = P\r\nNAME = P\r\n\r\n\r\nRING\r\n$");
    QTest::newRow("mesg") << QStringList{"--mesg"} << QRegularExpression("^\r\n" + date + "MESG = 0B01FF\r\n\r\n$");
}

void TstModemSimCli::callerId() {
    QFETCH(QStringList, args);
    QFETCH(QRegularExpression, heard);
    Tool tool(args + QStringList{"--ring-once-after", "0.3", "--rings", "2", "--ring-interval", "0.2"});
    auto port = openDevice(tool);
    QVERIFY2(port, qPrintable(tool.seen()));
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (!heard.match(QString::fromLatin1(got)).hasMatch() && t.elapsed() < 3 * kWaitMs)
        if (port->waitForReadyRead(100)) got += port->readAll();
    QVERIFY2(heard.match(QString::fromLatin1(got)).hasMatch(), got.constData());
}

void TstModemSimCli::callerIdCommands() {
    Tool tool({"--cid-commands", "cid,clip"});
    auto port = openDevice(tool);
    QVERIFY2(port, qPrintable(tool.seen()));
    QCOMPARE(command(*port, "AT+VCID=1"), QByteArray("\r\nERROR\r\n"));
    QCOMPARE(command(*port, "AT#CID=1"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(command(*port, "AT+CLIP=1"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(command(*port, "AT&F E1 V1 Q0 X4 &D2 S0=0"), QByteArray("\r\nOK\r\n"));

    for (const QStringList &bad :
         {QStringList{"--cid-format", "fr"}, QStringList{"--cid-commands", "vcid,hayes"}, QStringList{"--cid", ","}}) {
        QProcess p;
        p.start(QStringLiteral(KLAXOR_MODEMSIM_PATH), bad);
        QVERIFY(p.waitForFinished(kWaitMs));
        QVERIFY2(p.exitCode() != 0, qPrintable(bad.join(' ')));
    }
}

QTEST_GUILESS_MAIN(TstModemSimCli)
#include "tst_modemsim_cli.moc"
