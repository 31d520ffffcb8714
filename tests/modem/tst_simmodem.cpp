// The simulated modem, seen from the program's side: a plain QSerialPort
// on the pty slave, time moved by the virtual clock.

#include "simmodem.h"
#include "support/virtualclock.h"

#include <QCoreApplication>
#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

using klaxor::sim::CallerIdFormat;
using klaxor::sim::CallState;
using klaxor::sim::CellularConfig;
using klaxor::sim::settleIo;
using klaxor::sim::SimModem;
using klaxor::test::VirtualClock;

class TstSimModem : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replies_data();
    void replies();
    void dialsAndHangUpsAreReported();
    void dialWaitsForTheClock();
    void queuedResultsAnswerDialsInOrder();
    void silentAnswersNothing();
    void bareReturnGivesUpADial_data();
    void bareReturnGivesUpADial();
    void splitRepliesArriveOneBytePerRead();
    void unsolicited_data();
    void unsolicited();
    void floodIsCutAndTheNextLineStillWorks();
    void pendingCountsSeeUnreadBytes();
    void programMayCloseAndReopen();
    void closeMasterFailsTheProgramsPort();
    void lockLeftOnTheNumberIsCleared();
    void cellularReplies_data();
    void cellularReplies();
    void cellularVoiceCall();
    void cellularCallNotAnswered();
    void cellularRing_data();
    void cellularRing();
    void cellularTextMessage();

private:
    QByteArray send(const QByteArray &bytes) {
        port_->write(bytes);
        return drain();
    }
    QByteArray drain() {
        settleIo(*sim_);
        return port_->readAll();
    }
    void openPort() {
        port_ = std::make_unique<QSerialPort>();
        port_->setPortName(sim_->slavePath());
        QVERIFY2(port_->open(QIODevice::ReadWrite), qPrintable(port_->errorString()));
    }

    std::unique_ptr<VirtualClock> clock_;
    std::unique_ptr<SimModem> sim_;
    std::unique_ptr<QSerialPort> port_;
};

void TstSimModem::init() {
    clock_ = std::make_unique<VirtualClock>();
    sim_ = std::make_unique<SimModem>(*clock_);
    QVERIFY2(sim_->isOpen(), qPrintable(sim_->errorString()));
    QVERIFY(sim_->slavePath().startsWith(QLatin1String("/dev/pts/")));
    // One processEvents() is not enough for bytes to cross the pty.
    clock_->setSettle([this] { settleIo(*sim_); });
    openPort();
}

void TstSimModem::cleanup() {
    port_.reset();
    sim_.reset();
    clock_.reset();
}

void TstSimModem::replies_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<bool>("offHook");

    QTest::newRow("echo, then OK") << true << QByteArray("\r\n") << QByteArray("AT\r") << QByteArray("AT\r\r\nOK\r\n")
                                   << QByteArrayList{"AT"} << false;
    // The LF of CRLF is an empty line: echoed, never a second OK.
    QTest::newRow("CRLF ends one line") << true << QByteArray("\r\n") << QByteArray("AT\r\n")
                                        << QByteArray("AT\r\r\nOK\r\n\n") << QByteArrayList{"AT"} << false;
    QTest::newRow("lower case, LF ends the line") << false << QByteArray("\r\n") << QByteArray("at&f\n")
                                                  << QByteArray("\r\nOK\r\n") << QByteArrayList{"at&f"} << false;
    QTest::newRow("empty and non-AT lines ignored") << false << QByteArray("\r\n") << QByteArray("\r\n\rhello\rAT\r")
                                                    << QByteArray("\r\nOK\r\n") << QByteArrayList{"AT"} << false;
    // The echo of ATE0 itself still goes out; the lines after it do not.
    QTest::newRow("ATE0 and ATE1") << true << QByteArray("\r\n") << QByteArray("ATE0\rAT\rATE1\rAT\r")
                                   << QByteArray("ATE0\r\r\nOK\r\n\r\nOK\r\n\r\nOK\r\nAT\r\r\nOK\r\n")
                                   << QByteArrayList{"ATE0", "AT", "ATE1", "AT"} << false;
    QTest::newRow("LF line end") << false << QByteArray("\n") << QByteArray("AT\r") << QByteArray("\nOK\n")
                                 << QByteArrayList{"AT"} << false;
    QTest::newRow("CR line end") << false << QByteArray("\r") << QByteArray("AT\r") << QByteArray("\rOK\r")
                                 << QByteArrayList{"AT"} << false;
    QTest::newRow("dial answers OK, stays off hook") << false << QByteArray("\r\n") << QByteArray("ATDT0;\r")
                                                     << QByteArray("\r\nOK\r\n") << QByteArrayList{"ATDT0;"} << true;
    QTest::newRow("ATH drops the line") << false << QByteArray("\r\n") << QByteArray("ATDT0;\rATH;\r")
                                        << QByteArray("\r\nOK\r\n\r\nOK\r\n") << QByteArrayList{"ATDT0;", "ATH;"}
                                        << false;
    QTest::newRow("&D2 is no dial") << false << QByteArray("\r\n") << QByteArray("AT&D2\r") << QByteArray("\r\nOK\r\n")
                                    << QByteArrayList{"AT&D2"} << false;
}

void TstSimModem::replies() {
    QFETCH(bool, echo);
    QFETCH(QByteArray, lineEnd);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QFETCH(QByteArrayList, commands);
    QFETCH(bool, offHook);

    sim_->setEcho(echo);
    sim_->setLineEnd(lineEnd);
    QCOMPARE(send(input), output);
    QByteArrayList got;
    for (const auto &c : sim_->commands()) got << c.text;
    QCOMPARE(got, commands);
    QCOMPARE(sim_->offHook(), offHook);
}

void TstSimModem::dialsAndHangUpsAreReported() {
    sim_->setEcho(false);
    QSignalSpy dialled(sim_.get(), &SimModem::dialled);
    QSignalSpy hungUp(sim_.get(), &SimModem::hungUp);
    QSignalSpy received(sim_.get(), &SimModem::commandReceived);

    send("ATDT0;\ratdt1#;\rATH0\rATDP 77\rATX3D5\r");

    QCOMPARE(dialled.size(), 4);
    const QList<std::pair<QByteArray, bool>> want{{"0", false}, {"1#", true}, {"77", false}, {"5", true}};
    for (int i = 0; i < want.size(); ++i) {
        QCOMPARE(dialled[i][0].toByteArray(), want[i].first);
        QCOMPARE(dialled[i][1].toBool(), want[i].second);
    }
    QCOMPARE(hungUp.size(), 1);
    QCOMPARE(received.size(), 5);
}

void TstSimModem::dialWaitsForTheClock() {
    sim_->setEcho(false);
    sim_->setDialDelayMs(2000);
    clock_->advance(500);

    QCOMPARE(send("ATDT0;\r"), QByteArray());
    clock_->advance(1999);
    QCOMPARE(drain(), QByteArray());
    clock_->advance(1);
    QCOMPARE(drain(), QByteArray("\r\nOK\r\n"));

    // Only dials wait.
    QCOMPARE(send("AT\r"), QByteArray("\r\nOK\r\n"));

    QCOMPARE(sim_->commands().size(), 2);
    QCOMPARE(sim_->commands()[0].text, QByteArray("ATDT0;"));
    QCOMPARE(sim_->commands()[0].atMs, 500);
    QCOMPARE(sim_->commands()[1].atMs, 2500);
    sim_->clearCommands();
    QVERIFY(sim_->commands().isEmpty());
}

void TstSimModem::queuedResultsAnswerDialsInOrder() {
    sim_->setEcho(false);
    sim_->setDialDelayMs(100);
    sim_->queueResult("BUSY");
    sim_->queueResult("ERROR");
    sim_->queueResult({});

    auto dial = [this] {
        port_->write("ATDT0;\r");
        clock_->advance(100);
        return drain();
    };
    QCOMPARE(dial(), QByteArray("\r\nBUSY\r\n"));
    QVERIFY(!sim_->offHook());
    // Other commands leave the queue alone.
    QCOMPARE(send("AT\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(dial(), QByteArray("\r\nERROR\r\n"));
    QVERIFY(sim_->offHook());
    QCOMPARE(dial(), QByteArray());
    clock_->advance(10'000);
    QCOMPARE(drain(), QByteArray());
    QCOMPARE(dial(), QByteArray("\r\nOK\r\n"));
}

void TstSimModem::bareReturnGivesUpADial_data() {
    QTest::addColumn<qint64>("dialDelayMs");
    QTest::addColumn<bool>("answered");  // the dial has a result to come
    QTest::newRow("a slow answer") << qint64(2000) << true;
    QTest::newRow("no answer at all") << qint64(0) << false;
}

void TstSimModem::bareReturnGivesUpADial() {
    QFETCH(qint64, dialDelayMs);
    QFETCH(bool, answered);
    sim_->setEcho(false);
    sim_->setDialDelayMs(dialDelayMs);
    if (!answered) sim_->queueResult({});
    QSignalSpy aborted(sim_.get(), &SimModem::dialAborted);

    QCOMPARE(send("ATDT0;\r"), QByteArray());
    QVERIFY(sim_->offHook());
    QVERIFY(sim_->dialPending());
    QCOMPARE(send("\r"), QByteArray("\r\nNO CARRIER\r\n"));
    QCOMPARE(aborted.size(), 1);
    QVERIFY(!sim_->offHook());
    QVERIFY(!sim_->dialPending());
    // The given-up dial's own result never comes, and a later return is a blank line.
    clock_->advance(dialDelayMs + 1000);
    QCOMPARE(send("\r"), QByteArray());
    QCOMPARE(aborted.size(), 1);
    QCOMPARE(send("ATH;\r"), QByteArray("\r\nOK\r\n"));
}

void TstSimModem::silentAnswersNothing() {
    sim_->setSilent(true);
    QCOMPARE(send("AT\rATDT0;\r"), QByteArray());
    sim_->ring();
    clock_->advance(10'000);
    QCOMPARE(drain(), QByteArray());
    QCOMPARE(sim_->commands().size(), 2);

    sim_->setSilent(false);
    QCOMPARE(send("AT\r"), QByteArray("AT\r\r\nOK\r\n"));
}

void TstSimModem::splitRepliesArriveOneBytePerRead() {
    sim_->setEcho(false);
    sim_->setSplitReplies(10);
    QList<std::pair<qint64, QByteArray>> reads;
    connect(port_.get(), &QSerialPort::readyRead, this, [&] { reads.append({clock_->elapsedMs(), port_->readAll()}); });

    port_->write("AT\rAT\r");
    clock_->advance(1000);

    const QByteArray reply("\r\nOK\r\n");
    QCOMPARE(reads.size(), 2 * reply.size());
    for (int i = 0; i < reads.size(); ++i) {
        QCOMPARE(reads[i].first, 10 * i);
        QCOMPARE(reads[i].second, reply.mid(i % reply.size(), 1));
    }
    QCOMPARE(sim_->scheduledBytes(), 0);
}

void TstSimModem::unsolicited_data() {
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("ring") << QByteArray("\r\n") << QByteArray() << QByteArray("\r\nRING\r\n");
    QTest::newRow("ring, CR ends") << QByteArray("\r") << QByteArray() << QByteArray("\rRING\r");
    QTest::newRow("raw is unframed") << QByteArray("\r\n") << QByteArray("CONNECT\n\0x", 10)
                                     << QByteArray("CONNECT\n\0x", 10);
}

void TstSimModem::unsolicited() {
    QFETCH(QByteArray, lineEnd);
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, output);

    sim_->setLineEnd(lineEnd);
    QSignalSpy results(sim_.get(), &SimModem::resultSent);
    if (raw.isEmpty())
        sim_->ring();
    else
        sim_->sendRaw(raw);
    QCOMPARE(drain(), output);
    QCOMPARE(results.size(), raw.isEmpty() ? 1 : 0);
}

void TstSimModem::floodIsCutAndTheNextLineStillWorks() {
    sim_->setEcho(false);
    const QByteArray flood = "AT" + QByteArray(20'000, 'A');
    QCOMPARE(send(flood + "\rAT\r"), QByteArray("\r\nOK\r\n\r\nOK\r\n"));
    QCOMPARE(sim_->commands().size(), 2);
    QCOMPARE(sim_->commands()[0].text, flood.left(SimModem::kMaxLine));
    QCOMPARE(sim_->commands()[1].text, QByteArray("AT"));
}

void TstSimModem::pendingCountsSeeUnreadBytes() {
    port_->close();
    const int fd = ::open(qPrintable(sim_->slavePath()), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);

    // Nobody reads the slave: the bytes stay counted.
    sim_->sendRaw("abc");
    QTRY_COMPARE_WITH_TIMEOUT(sim_->pendingToProgram(), 3, 1000);
    char buf[8];
    QCOMPARE(::read(fd, buf, sizeof buf), 3);
    QCOMPARE(sim_->pendingToProgram(), 0);

    // No event loop runs, so the simulator cannot read yet.
    QCOMPARE(::write(fd, "AT\r", 3), 3);
    for (int i = 0; i < 1000 && sim_->pendingToModem() < 3; ++i) ::usleep(100);
    QCOMPARE(sim_->pendingToModem(), 3);
    settleIo(*sim_);
    QCOMPARE(sim_->pendingToModem(), 0);
    QCOMPARE(sim_->commands().size(), 1);
    ::close(fd);
}

void TstSimModem::programMayCloseAndReopen() {
    // The kept slave fd is what makes this work: without it the master
    // would read EIO once the program lets go.
    QCOMPARE(send("AT\r"), QByteArray("AT\r\r\nOK\r\n"));
    port_->close();
    settleIo(*sim_);
    openPort();
    QCOMPARE(send("AT\r"), QByteArray("AT\r\r\nOK\r\n"));
}

void TstSimModem::closeMasterFailsTheProgramsPort() {
    // The slave then reads 0 bytes and QSerialPort 6.4 names the error from
    // a stale errno: ResourceError (read notifier off) or ReadError (left on,
    // one error per loop pass). Closing on the first error, as the program
    // must, is what stops it.
    QList<QSerialPort::SerialPortError> errors;
    int reads = 0;
    connect(port_.get(), &QSerialPort::errorOccurred, this, [&](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::NoError) return;
        errors << e;
        port_->close();
    });
    connect(port_.get(), &QSerialPort::readyRead, this, [&] { ++reads; });
    sim_->closeMaster();
    QVERIFY(!sim_->isOpen());

    for (int i = 0; i < 200; ++i) {
        QCoreApplication::processEvents();
        ::usleep(50);
    }
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0] == QSerialPort::ReadError || errors[0] == QSerialPort::ResourceError,
             qPrintable(QString::number(errors[0])));
    QCOMPARE(reads, 0);

    // Nothing left to write to; none of this may touch the closed fd.
    sim_->ring();
    sim_->sendRaw("x");
    QCOMPARE(sim_->pendingToModem(), 0);
    QCOMPARE(sim_->pendingToProgram(), 0);
}

// A program killed on an earlier line of the same number left its lock, and
// the system gave its process number to a live program of the same name
// (here: this test, which the serial library then takes for the holder).
void TstSimModem::lockLeftOnTheNumberIsCleared() {
    const QString path = sim_->slavePath();
    port_.reset();
    sim_.reset();
    const QString lock = "/var/lock/LCK.." + QString(path).mid(5).replace('/', '_');
    QFile left(lock);
    QVERIFY2(left.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(left.errorString()));
    left.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
               QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' +
               QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n');
    left.close();

    sim_ = std::make_unique<SimModem>(*clock_);
    QVERIFY2(sim_->isOpen(), qPrintable(sim_->errorString()));
    if (sim_->slavePath() != path) {
        QFile::remove(lock);
        QSKIP("the system gave the new line another number");
    }
    openPort();
    QCOMPARE(send("AT\r"), QByteArray("AT\r\r\nOK\r\n"));
}

namespace {
QByteArray lines(std::initializer_list<const char *> replies) {
    QByteArray out;
    for (const char *r : replies) out += QByteArray("\r\n") + r + "\r\n";
    return out;
}
}  // namespace

void TstSimModem::cellularReplies_data() {
    QTest::addColumn<QByteArray>("pin");
    QTest::addColumn<int>("registration");
    QTest::addColumn<bool>("voice");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("no PIN asked") << QByteArray() << 1 << true << QByteArray("AT+CPIN?\r")
                                  << lines({"+CPIN: READY", "OK"});
    QTest::newRow("PIN asked and given") << QByteArray("1234") << 1 << true
                                         << QByteArray("AT+CPIN?\rAT+CPIN=\"1234\"\rAT+CPIN?\r")
                                         << lines({"+CPIN: SIM PIN", "OK", "OK", "+CPIN: READY", "OK"});
    QTest::newRow("wrong PIN, plain and numbered")
        << QByteArray("1234") << 1 << true << QByteArray("AT+CPIN=0000\rAT+CMEE=1\rAT+CPIN=\"0000\"\r")
        << lines({"ERROR", "OK", "+CME ERROR: 16"});
    // The third wrong PIN locks the SIM: the right one no longer helps.
    QTest::newRow("three wrong PINs lock the SIM")
        << QByteArray("1234") << 1 << true
        << QByteArray("AT+CMEE=1\rAT+CPIN=1\rAT+CPIN=2\rAT+CPIN=3\rAT+CPIN=1234\rAT+CPIN?\r")
        << lines(
               {"OK", "+CME ERROR: 16", "+CME ERROR: 16", "+CME ERROR: 16", "+CME ERROR: 12", "+CPIN: SIM PUK", "OK"});
    QTest::newRow("network and signal") << QByteArray() << 5 << true << QByteArray("AT+CREG?\rAT+CEREG?\rAT+CSQ\r")
                                        << lines({"+CREG: 0,5", "OK", "+CEREG: 0,5", "OK", "+CSQ: 20,99", "OK"});
    QTest::newRow("no network before the PIN")
        << QByteArray("1234") << 1 << true << QByteArray("AT+CMEE=1\rAT+CREG?\rATD5551234;\r")
        << lines({"OK", "+CREG: 0,0", "OK", "+CME ERROR: 11"});
    QTest::newRow("no dial without a network")
        << QByteArray() << 3 << true << QByteArray("AT+CMEE=1\rATD5551234;\r") << lines({"OK", "+CME ERROR: 30"});
    QTest::newRow("a data-only stick refuses voice")
        << QByteArray() << 1 << false << QByteArray("AT+CMEE=1\rATD5551234;\r") << lines({"OK", "+CME ERROR: 4"});
    QTest::newRow("no tones without a call")
        << QByteArray() << 1 << true << QByteArray("AT+CMEE=1\rAT+VTS=1\r") << lines({"OK", "+CME ERROR: 3"});
    QTest::newRow("text mode is not taken")
        << QByteArray() << 1 << true << QByteArray("AT+CMGF=1\rAT+CMGS=12\r") << lines({"OK", "+CMS ERROR: 304"});
    QTest::newRow("a PDU shorter than announced")
        << QByteArray() << 1 << true << QByteArray("AT+CMGF=0\rAT+CMGS=9\r0011000B\x1A")
        << lines({"OK"}) + "\r\n> " + lines({"+CMS ERROR: 304"});
    QTest::newRow("ESC gives the message up")
        << QByteArray() << 1 << true << QByteArray("AT+CMGF=0\rAT+CMGS=3\r001100\x1B")
        << lines({"OK"}) + "\r\n> " + lines({"OK"});
    QTest::newRow("the manufacturer") << QByteArray() << 1 << true << QByteArray("AT+CGMI\r")
                                      << lines({"Klaxor simulated cellular", "OK"});
}

void TstSimModem::cellularReplies() {
    QFETCH(QByteArray, pin);
    QFETCH(int, registration);
    QFETCH(bool, voice);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    CellularConfig config;
    config.pin = pin;
    config.registration = registration;
    config.voice = voice;
    sim_->setCellular(config);
    sim_->setEcho(false);
    QCOMPARE(send(input), output);
    QVERIFY(sim_->smsSent().isEmpty());
    QCOMPARE(sim_->callState(), CallState::None);
}

void TstSimModem::cellularVoiceCall() {
    CellularConfig config;
    config.answerMs = 4000;
    sim_->setCellular(config);
    sim_->setEcho(false);
    QSignalSpy tones(sim_.get(), &SimModem::toneKeyed);
    QSignalSpy hungUp(sim_.get(), &SimModem::hungUp);
    QCOMPARE(send("AT+COLP=1\r"), lines({"OK"}));
    // The OK comes at once; the far end has not answered yet.
    QCOMPARE(send("ATD+447700900123;\r"), lines({"OK"}));
    QCOMPARE(sim_->callState(), CallState::Dialling);
    QCOMPARE(send("AT+VTS=1\r"), lines({"ERROR"}));
    QCOMPARE(send("AT+CLCC\r"), lines({"+CLCC: 1,0,2,0,0,\"+447700900123\",145", "OK"}));
    // A second dial on the call is refused: tones go by AT+VTS.
    QCOMPARE(send("ATD1;\r"), lines({"ERROR"}));
    clock_->advance(3999);
    QCOMPARE(drain(), QByteArray());
    clock_->advance(1);
    QCOMPARE(drain(), lines({"+COLP: \"+447700900123\",145"}));
    QCOMPARE(sim_->callState(), CallState::Active);
    QCOMPARE(send("AT+CLCC\r"), lines({"+CLCC: 1,0,0,0,0,\"+447700900123\",145", "OK"}));
    QCOMPARE(send("AT+VTS=1\rAT+VTS=\"#\"\r"), lines({"OK", "OK"}));
    QCOMPARE(tones.size(), 2);
    QCOMPARE(tones.at(1).at(0).value<char>(), '#');
    QCOMPARE(send("AT+CHUP\r"), lines({"OK"}));
    QCOMPARE(hungUp.size(), 1);
    QCOMPARE(sim_->callState(), CallState::None);
    QVERIFY(!sim_->offHook());
    QCOMPARE(send("AT+CLCC\r"), lines({"OK"}));
}

void TstSimModem::cellularCallNotAnswered() {
    CellularConfig config;
    config.answerMs = 1000;
    sim_->setCellular(config);
    sim_->setEcho(false);
    sim_->queueResult("BUSY");
    QCOMPARE(send("ATD5551234;\r"), lines({"OK"}));
    clock_->advance(1000);
    QCOMPARE(drain(), lines({"BUSY"}));
    QCOMPARE(sim_->callState(), CallState::None);
    QVERIFY(!sim_->offHook());
    // Scripted silence: the call never answers, until ATH.
    sim_->queueResult({});
    QCOMPARE(send("ATD5551234;\r"), lines({"OK"}));
    clock_->advance(60'000);
    QCOMPARE(drain(), QByteArray());
    QCOMPARE(sim_->callState(), CallState::Dialling);
    QCOMPARE(send("ATH\r"), lines({"OK"}));
    QCOMPARE(sim_->callState(), CallState::None);
}

void TstSimModem::cellularRing_data() {
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("plain RING until asked")
        << QByteArray() << int(CallerIdFormat::Clip) << QByteArray("+447700900123") << lines({"RING"});
    QTest::newRow("+CRING and +CLIP") << QByteArray("AT+CRC=1\rAT+CLIP=1\r") << int(CallerIdFormat::Clip)
                                      << QByteArray("+447700900123")
                                      << lines({"+CRING: VOICE", "+CLIP: \"+447700900123\",145,,,\"JANE\",0"});
    QTest::newRow("withheld") << QByteArray("AT+CLIP=1\r") << int(CallerIdFormat::Private) << QByteArray()
                              << lines({"RING", "+CLIP: \"\",129,,,\"JANE\",1"});
    QTest::newRow("not passed on") << QByteArray("AT+CLIP=1\r") << int(CallerIdFormat::ClipUnavailable) << QByteArray()
                                   << lines({"RING", "+CLIP: \"\",129,,,\"JANE\",2"});
}

void TstSimModem::cellularRing() {
    QFETCH(QByteArray, setup);
    QFETCH(int, format);
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, output);
    sim_->setCellular({});
    sim_->setEcho(false);
    send(setup);
    sim_->setCallerId(CallerIdFormat(format), number, "JANE");
    sim_->ring();
    QCOMPARE(drain(), output);
}

void TstSimModem::cellularTextMessage() {
    sim_->setCellular({});
    sim_->setEcho(false);
    QSignalSpy submitted(sim_.get(), &SimModem::smsSubmitted);
    // "Klaxor: call" to +447700900123: 25 octets after the centre's byte.
    const QByteArray pdu = "0011000C914477000910320000A70C4B7618FF96EB40E3309B0D";
    QCOMPARE(send("AT+CMGF=0\rAT+CMGS=25\r"), lines({"OK"}) + "\r\n> ");
    QCOMPARE(send(pdu + "\x1A"), lines({"+CMGS: 1", "OK"}));
    QCOMPARE(sim_->smsSent(), QByteArrayList{pdu});
    QCOMPARE(submitted.size(), 1);
    QCOMPARE(submitted.at(0).at(1).toInt(), 0);
    // A refusal the network gives, with its code.
    sim_->queueSmsError(500);
    QCOMPARE(send("AT+CMGS=25\r"), QByteArray("\r\n> "));
    QCOMPARE(send(pdu + "\x1A"), lines({"+CMS ERROR: 500"}));
    QCOMPARE(sim_->smsSent().size(), 1);
    QCOMPARE(submitted.at(1).at(1).toInt(), 500);
    // And it takes commands again.
    QCOMPARE(send("AT\r"), lines({"OK"}));
}

QTEST_GUILESS_MAIN(TstSimModem)
#include "tst_simmodem.moc"
