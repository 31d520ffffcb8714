// Unix signals as events on the loop, and the handler's one other job:
// ending the process at once once the owner has asked for it.
#include "core/signalwatcher.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace klaxor;

namespace {

const QList<int> kEndSignals{SIGTERM, SIGINT, SIGHUP};

// The child: prints each signal the loop sees. With an arm list, the first
// signal arms those to end at once, as an owner does when it starts to hang
// up; any later signal that reaches the loop ends the child with status 0.
int runChild(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QList<int> arm;
    for (const QString &n : QString::fromLatin1(argc > 2 ? argv[2] : "").split(',', Qt::SkipEmptyParts))
        arm.append(n.toInt());
    SignalWatcher watcher;
    for (int signo : kEndSignals)
        if (!watcher.watch(signo)) return 99;
    bool armed = false;
    QObject::connect(&watcher, &SignalWatcher::received, &app, [&](int signo) {
        // Armed before the line goes out: the parent sends the next signal
        // as soon as it reads it.
        const bool arming = !armed && !arm.isEmpty();
        if (arming) {
            watcher.setEndAtOnce(arm);
            armed = true;
        }
        std::printf("%d\n", signo);
        std::fflush(stdout);
        if (!arming) app.exit(0);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

bool readLine(QProcess &child, QByteArray &line) {
    while (!child.canReadLine())
        if (!child.waitForReadyRead(5000)) return false;
    line = child.readLine();
    return true;
}

}  // namespace

class TstSignalWatcher : public QObject {
    Q_OBJECT
private slots:
    void eachSignalReachesTheLoop();
    void restoresWhatItFound();
    void oneWatcherPerProcess();
    void endAtOnce_data();
    void endAtOnce();
};

void TstSignalWatcher::eachSignalReachesTheLoop() {
    SignalWatcher watcher;
    for (int signo : kEndSignals) QVERIFY(watcher.watch(signo));
    QSignalSpy spy(&watcher, &SignalWatcher::received);

    ::raise(SIGTERM);
    ::kill(::getpid(), SIGHUP);
    ::raise(SIGINT);
    // The handler has run by now; the report waits for the loop.
    QCOMPARE(spy.size(), 0);
    QTRY_COMPARE(spy.size(), 3);
    QCOMPARE(spy[0][0].toInt(), SIGTERM);
    QCOMPARE(spy[1][0].toInt(), SIGHUP);
    QCOMPARE(spy[2][0].toInt(), SIGINT);
}

void TstSignalWatcher::restoresWhatItFound() {
    static volatile sig_atomic_t sentinelRan = 0;
    struct sigaction sentinel {};
    sentinel.sa_handler = [](int) { sentinelRan = 1; };
    struct sigaction found {};
    QCOMPARE(::sigaction(SIGHUP, &sentinel, &found), 0);
    {
        SignalWatcher watcher;
        QVERIFY(watcher.watch(SIGHUP));
        QVERIFY(watcher.watch(SIGHUP));  // twice must not record our own handler as the one found
    }
    ::raise(SIGHUP);
    QCOMPARE(sentinelRan, 1);
    ::sigaction(SIGHUP, &found, nullptr);
}

void TstSignalWatcher::oneWatcherPerProcess() {
    SignalWatcher first;
    QVERIFY(first.watch(SIGTERM));
    QSignalSpy spy(&first, &SignalWatcher::received);
    {
        SignalWatcher second;
        QVERIFY(!second.watch(SIGHUP));
        second.setEndAtOnce({SIGTERM});
    }
    // The second, failed one took nothing of the first with it.
    ::raise(SIGTERM);
    QVERIFY(spy.wait());
    QCOMPARE(spy[0][0].toInt(), SIGTERM);
}

void TstSignalWatcher::endAtOnce_data() {
    QTest::addColumn<QString>("arm");
    QTest::addColumn<QList<int>>("send");
    QTest::addColumn<QByteArray>("seen");
    QTest::addColumn<int>("status");
    QTest::newRow("unarmed: the loop ends it") << "" << QList<int>{SIGTERM} << QByteArray("15\n") << 0;
    QTest::newRow("a second SIGTERM") << "15,2,1" << QList<int>{SIGTERM, SIGTERM} << QByteArray("15\n")
                                      << 128 + SIGTERM;
    QTest::newRow("SIGINT after SIGHUP") << "15,2,1" << QList<int>{SIGHUP, SIGINT} << QByteArray("1\n") << 128 + SIGINT;
    // A service ending is not cut short by a reload request.
    QTest::newRow("a signal not armed still reaches the loop")
        << "15,2" << QList<int>{SIGTERM, SIGHUP} << QByteArray("15\n1\n") << 0;
}

void TstSignalWatcher::endAtOnce() {
    QFETCH(QString, arm);
    QFETCH(QList<int>, send);
    QFETCH(QByteArray, seen);
    QFETCH(int, status);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--child", arm});
    QByteArray line;
    QVERIFY(readLine(child, line));
    QCOMPARE(line, QByteArray("ready\n"));
    QByteArray output;
    for (int i = 0; i < send.size(); ++i) {
        QCOMPARE(::kill(child.processId(), send[i]), 0);
        // Wait for the loop to see each signal before the next, except
        // after the last, which may end the child in its handler.
        if (i + 1 < send.size()) {
            QVERIFY(readLine(child, line));
            output += line;
        }
    }
    QVERIFY(child.waitForFinished(5000));
    output += child.readAll();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(output, seen);
    QCOMPARE(child.exitCode(), status);
}

int main(int argc, char **argv) {
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TstSignalWatcher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_signalwatcher.moc"
