// Desktop notifications on a private session bus (tests/support/notifybus.sh):
// with Debian's dunst, what goes out (read back with dbus-monitor) and what
// its actions do (dunstctl); with no service, the tray balloon, no later
// than the reply time-out and without holding up the loop.
#include "support/rig.h"
#include "ui/desktopnotifier.h"
#include "ui/mainwindow.h"
#include "ui/trayicon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;
using Notice = TrayState::Notice;

// Each case runs on one of the two buses.
#define NEEDS(mode)                                                                                                    \
    if (bus != QLatin1String(mode)) QSKIP("for the " mode " bus")

namespace {

constexpr int kWaitMs = 10'000;

// The Notify calls on the bus, as dbus-monitor prints them.
class Monitor {
public:
    Monitor() {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("dbus-monitor", {"--session", "type='method_call',interface='org.freedesktop.Notifications',"
                                                    "member='Notify'"});
    }
    ~Monitor() {
        process.kill();
        process.waitForFinished();
    }
    // Up once it has told of its own name.
    bool ready() {
        text += QString::fromUtf8(process.readAll());
        return text.contains("NameAcquired");
    }
    // Only whole ones: a call with its picture is printed in many writes,
    // and its last argument, the time-out, is its last line at the top.
    QStringList calls() {
        text += QString::fromUtf8(process.readAll());
        QStringList out = text.split("method call ");
        out.removeFirst();
        static const QRegularExpression end(QStringLiteral(R"(\n   int32 -?\d+\n)"));
        while (!out.isEmpty() && !end.match(out.last()).hasMatch()) out.removeLast();
        return out;
    }
    QProcess process;
    QString text;
};

bool has(const QString &call, const QString &pattern) { return QRegularExpression(pattern).match(call).hasMatch(); }

// Ends what it starts: a tool run to its end.
int run(const QString &program, const QStringList &arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(kWaitMs)) return -1;
    return p.exitCode();
}

// A service that owns the name and never answers.
class SilentService final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

}  // namespace

class TstNotifier : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        bus = qEnvironmentVariable("KLAXOR_TEST_BUS");
        if (bus.isEmpty()) QSKIP("runs on a private bus, through notifybus.sh");
    }
    void init() {
        rig = std::make_unique<Rig>();
        rig->writeDefaults();
        rig->store.write("callerid", "1");
        rig->store.write("callout", "20");
        rig->store.write("pagesecs", "1");
        window = std::make_unique<MainWindow>(rig->engine);  // runs the start-up
        for (int i = 0; i < 20; ++i) rig->clock.settle();
        state = std::make_unique<TrayState>(rig->clock, rig->engine);
        tray = std::make_unique<TrayIcon>(*state, *window);
        notifier = std::make_unique<DesktopNotifier>(*state, QDBusConnection::sessionBus());
        notifier->attach(*tray);
        // Those of earlier cases are gone, so that the first shown is this case's.
        if (bus == u"dunst") QCOMPARE(run("dunstctl", {"close-all"}), 0);
    }
    void cleanup() {
        notifier.reset();
        tray.reset();
        state.reset();
        window.reset();
        rig.reset();
    }

    void callAndItsLateCaller();
    void listeningAgainTakesTheLossPlace();
    void failedPageIsCritical();
    void actionsDoWhatTheTrayDoes();
    void skipFromTheCallsNotification();
    void switchedOff();
    void noServiceFallsBack();
    void silentServiceFallsBackAtTheTimeOut();

private:
    // A call whose caller ID comes after it was announced.
    void callWithLateCaller() {
        rig->modem.newCall();
        rig->ring();
        rig->clock.advance(7000);
        rig->modem.sendRaw("\r\nNMBR = 01632960123\r\nNAME = JANE <b>DOE</b>\r\n\r\n");
        rig->seconds(1);
    }
    void pageFailsForGood() {
        for (int i = 0; i < Engine::kAttempts; ++i) rig->modem.queueResult("BUSY");
        rig->engine.page();
        rig->clock.settle();
        for (int i = 0; i < Engine::kAttempts; ++i) rig->seconds(31);
        rig->seconds(5);
    }

    QString bus;
    std::unique_ptr<Rig> rig;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<TrayState> state;
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<DesktopNotifier> notifier;
};

void TstNotifier::callAndItsLateCaller() {
    NEEDS("dunst");
    Monitor monitor;
    QTRY_VERIFY_WITH_TIMEOUT(monitor.ready(), kWaitMs);
    QSignalSpy sent(notifier.get(), &DesktopNotifier::sent);
    QSignalSpy fellBack(notifier.get(), &DesktopNotifier::fallback);
    callWithLateCaller();
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, kWaitMs);
    QCOMPARE(fellBack.size(), 0);
    // One call, one notification: the caller report puts it right in place.
    const uint id = sent.at(0).at(1).toUInt();
    QCOMPARE(sent.at(0).at(0).value<Notice>(), Notice::Call);
    QCOMPARE(sent.at(1).at(0).value<Notice>(), Notice::Caller);
    QCOMPARE(sent.at(1).at(1).toUInt(), id);

    QTRY_COMPARE_WITH_TIMEOUT(monitor.calls().size(), 2, kWaitMs);
    const QStringList calls = monitor.calls();
    const QString first = calls.at(0);
    const QString second = calls.at(1);
    // app name, replaces_id, icon, summary
    const QString head = QStringLiteral(R"(string "Klaxor"\s+uint32 %1\s+string "klaxor"\s+string "Call received")");
    QVERIFY2(has(first, head.arg(0)), qPrintable(first.left(600)));
    QVERIFY2(has(second, head.arg(id)), qPrintable(second.left(600)));
    // dunst reads markup: the caller's name goes as text.
    const QString body = QStringLiteral(R"(string "01632960123 JANE &lt;b&gt;DOE&lt;/b&gt;")");
    QVERIFY2(second.contains(body), qPrintable(second.left(600)));
    const QString actions =
        QStringLiteral(R"(array \[\s+string "default"\s+string "Show Klaxor"\s+string "suspend"\s+string "Suspend"\s+)"
                       R"(string "skip"\s+string "Don.t page this call"\s+\])");
    const QString normal = QStringLiteral(R"(string "urgency"\s+variant\s+byte 1\s)");
    // The painted picture, 64 pixels square in RGBA rows.
    const QString image = QStringLiteral(R"(string "image-data"\s+variant\s+struct \{\s+int32 64\s+int32 64\s+)"
                                         R"(int32 256\s+boolean true\s+int32 8\s+int32 4\s+array of bytes)");
    for (const QString &call : calls) {
        QVERIFY2(has(call, actions), qPrintable(call.left(800)));
        QVERIFY2(has(call, normal), qPrintable(call.left(800)));
        QVERIFY2(has(call, image), qPrintable(call.left(800)));
    }
}

// The critical "Not listening" does not stay once the line is back: the
// all-clear takes its place, at normal urgency.
void TstNotifier::listeningAgainTakesTheLossPlace() {
    NEEDS("dunst");
    Monitor monitor;
    QTRY_VERIFY_WITH_TIMEOUT(monitor.ready(), kWaitMs);
    QSignalSpy sent(notifier.get(), &DesktopNotifier::sent);
    state->tell(Notice::ModemLost, "Not listening", "Modem lost: COM1");
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, kWaitMs);
    const uint id = sent.at(0).at(1).toUInt();
    state->tell(Notice::ModemBack, "Klaxor is listening again", "Listening: COM1");
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, kWaitMs);
    QCOMPARE(sent.at(1).at(1).toUInt(), id);
    QTRY_COMPARE_WITH_TIMEOUT(monitor.calls().size(), 2, kWaitMs);
    const QString back = monitor.calls().at(1);
    const QString head = QStringLiteral(R"(string "Klaxor"\s+uint32 %1\s+string "klaxor"\s+string "Klaxor is )"
                                        R"(listening again")")
                             .arg(id);
    QVERIFY2(has(back, head), qPrintable(back.left(600)));
    QVERIFY2(has(back, QStringLiteral(R"(string "urgency"\s+variant\s+byte 1\s)")), qPrintable(back.left(800)));
}

void TstNotifier::failedPageIsCritical() {
    NEEDS("dunst");
    Monitor monitor;
    QTRY_VERIFY_WITH_TIMEOUT(monitor.ready(), kWaitMs);
    QSignalSpy sent(notifier.get(), &DesktopNotifier::sent);
    pageFailsForGood();
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, kWaitMs);
    QCOMPARE(sent.at(0).at(0).value<Notice>(), Notice::GaveUp);
    QTRY_COMPARE_WITH_TIMEOUT(monitor.calls().size(), 1, kWaitMs);
    const QString call = monitor.calls().at(0);
    const QString text =
        QStringLiteral(R"(string "Page failed"\s+string "Page failed: BUSY\.\s*Gave up after 3 attempts\.")");
    QVERIFY2(has(call, text), qPrintable(call.left(600)));
    const QString critical = QStringLiteral(R"(string "urgency"\s+variant\s+byte 2\s)");
    QVERIFY2(has(call, critical), qPrintable(call.left(800)));
}

void TstNotifier::actionsDoWhatTheTrayDoes() {
    NEEDS("dunst");
    QSignalSpy sent(notifier.get(), &DesktopNotifier::sent);
    callWithLateCaller();
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, kWaitMs);
    const uint id = sent.at(1).at(1).toUInt();
    // "Suspend", picked from dunst's menu of actions.
    QFile choice(qEnvironmentVariable("KLAXOR_TEST_TMP") + "/menu-choice");
    QVERIFY(choice.open(QIODevice::WriteOnly));
    choice.write(QStringLiteral("[%1,suspend]").arg(id).toUtf8());
    choice.close();
    QVERIFY(!rig->engine.isSuspended());
    QCOMPARE(run("dunstctl", {"context"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(rig->engine.isSuspended(), kWaitMs);
    QCOMPARE(rig->engine.status(), QStringLiteral("Klaxor! Suspended!"));

    // "Show Klaxor", the default action, on the next notification.
    window->hide();
    rig->engine.enable();
    rig->seconds(4);
    rig->engine.page();
    rig->seconds(12);  // keyed
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 3, kWaitMs);
    QCOMPARE(sent.at(2).at(0).value<Notice>(), Notice::Paged);
    QVERIFY(!window->isVisible());
    QCOMPARE(run("dunstctl", {"action", "0"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kWaitMs);
}

void TstNotifier::skipFromTheCallsNotification() {
    NEEDS("dunst");
    QSignalSpy sent(notifier.get(), &DesktopNotifier::sent);
    callWithLateCaller();
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, kWaitMs);
    QCOMPARE(rig->engine.phase(), Engine::Phase::CountingDown);
    const uint id = sent.at(1).at(1).toUInt();
    QFile choice(qEnvironmentVariable("KLAXOR_TEST_TMP") + "/menu-choice");
    QVERIFY(choice.open(QIODevice::WriteOnly));
    choice.write(QStringLiteral("[%1,skip]").arg(id).toUtf8());
    choice.close();
    QCOMPARE(run("dunstctl", {"context"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(rig->engine.phase() == Engine::Phase::Waiting, kWaitMs);
    QVERIFY(rig->log.last().startsWith("Call skipped"));
    rig->seconds(300);
    QVERIFY(rig->commands().filter("ATDT").isEmpty());  // never paged
}

void TstNotifier::switchedOff() {
    NEEDS("dunst");
    bool on = false;
    state->setNotifying([&on] { return on; });
    QSignalSpy sent(notifier.get(), &DesktopNotifier::sent);
    QSignalSpy fellBack(notifier.get(), &DesktopNotifier::fallback);
    callWithLateCaller();
    on = true;
    rig->seconds(40);  // the page
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, kWaitMs);
    QCOMPARE(sent.at(0).at(0).value<Notice>(), Notice::Paged);  // nothing of the call before
    QCOMPARE(fellBack.size(), 0);
}

void TstNotifier::noServiceFallsBack() {
    NEEDS("empty");
    QSignalSpy asked(state.get(), &TrayState::notify);
    QSignalSpy fellBack(notifier.get(), &DesktopNotifier::fallback);
    QSignalSpy sent(notifier.get(), &DesktopNotifier::sent);
    QElapsedTimer took;
    connect(state.get(), &TrayState::notify, this, [&took] { took.start(); });
    pageFailsForGood();
    QCOMPARE(asked.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(fellBack.size(), 1, kWaitMs);
    // Asked and answered at once: nobody is there, nothing could be started.
    QVERIFY2(took.elapsed() < DesktopNotifier::kReplyMs / 2, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(fellBack.at(0).at(0).value<Notice>(), Notice::GaveUp);
    QCOMPARE(fellBack.at(0).at(1).toString(), QStringLiteral("Page failed"));
    QCOMPARE(fellBack.at(0).at(2).toString(), asked.at(0).at(2).toString());
    QCOMPARE(sent.size(), 0);
}

void TstNotifier::silentServiceFallsBackAtTheTimeOut() {
    NEEDS("empty");
    // The name owned by a service that never answers.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "silent");
    SilentService silent;
    QVERIFY(other.registerVirtualObject("/org/freedesktop/Notifications", &silent));
    QVERIFY2(other.registerService(DesktopNotifier::kService), qPrintable(other.lastError().message()));
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(DesktopNotifier::kService),
                             kWaitMs);

    QSignalSpy fellBack(notifier.get(), &DesktopNotifier::fallback);
    QElapsedTimer took;
    connect(state.get(), &TrayState::notify, this, [&took] { took.start(); });
    // The loop goes on meanwhile.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(50);
    pageFailsForGood();
    QTRY_COMPARE_WITH_TIMEOUT(fellBack.size(), 1, kWaitMs);
    const qint64 waited = took.elapsed();
    ticker.stop();
    QVERIFY2(waited >= DesktopNotifier::kReplyMs - 100 && waited < 2 * DesktopNotifier::kReplyMs + 1000,
             qPrintable(QString::number(waited)));
    QVERIFY2(ticks >= waited / 50 / 2, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(waited)));
    other.unregisterService(DesktopNotifier::kService);
    QDBusConnection::disconnectFromBus("silent");
}

QTEST_MAIN(TstNotifier)
#include "tst_notifier.moc"
