// The windows' ways out and the dialog's port change free a held line
// first, through the engine.
#include "support/rig.h"
#include "support/states.h"
#include "support/widgets.h"

#include "ui/mainwindow.h"
#include "ui/settingsdialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

namespace {

// What a modem saw: commands, and "<CR>" for a dial given up.
struct Seen {
    explicit Seen(sim::SimModem &modem) {
        QObject::connect(&modem, &sim::SimModem::commandReceived,
                         [this](const sim::SimModem::Command &c) { list.append(QString::fromLatin1(c.text)); });
        QObject::connect(&modem, &sim::SimModem::dialAborted, [this] { list.append("<CR>"); });
    }
    QStringList list;
};

}  // namespace

class TstLineSafety : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void windowWaysOut_data();
    void windowWaysOut();
    void portChange_data();
    void portChange();
};

void TstLineSafety::windowWaysOut_data() {
    QTest::addColumn<bool>("close");  // else File > Exit
    QTest::addColumn<State>("state");
    QTest::addColumn<QStringList>("sent");
    for (const bool close : {false, true}) {
        const char *way = close ? "close" : "Exit";
        QTest::addRow("%s, ready", way) << close << State::Ready << QStringList{};
        // Unconfirmed, each hang-up is sent once more.
        QTest::addRow("%s, dial unanswered", way)
            << close << State::NumberUnanswered << QStringList{"<CR>", "ATH;", "ATH;"};
        QTest::addRow("%s, page seconds", way) << close << State::PageSeconds << QStringList{"ATH;", "ATH;"};
        QTest::addRow("%s, after hang-up", way) << close << State::AfterHangUp << QStringList{};
        QTest::addRow("%s, modem test", way) << close << State::TestPause << QStringList{"ATH;", "ATH;"};
    }
}

void TstLineSafety::windowWaysOut() {
    QFETCH(bool, close);
    QFETCH(State, state);
    QFETCH(QStringList, sent);

    Rig rig;
    rig.writeDefaults();
    MainWindow window(rig.engine);
    window.show();
    reach(rig, state);
    if (QTest::currentTestFailed()) return;
    Seen seen(rig.modem);
    // Silent from now: the end waits out both bounds, so the window can be
    // looked at while the line is being freed.
    rig.modem.setSilent(true);
    QSignalSpy finished(&rig.engine, &Engine::finished);

    if (close)
        QVERIFY(!window.close());  // kept until the line is free
    else
        child<QAction>(&window, "mnuexit")->trigger();
    rig.clock.settle();
    QVERIFY(sent.isEmpty() ? seen.list.isEmpty() : !seen.list.isEmpty() && sent.startsWith(seen.list.first()));
    QVERIFY(rig.engine.shutDownAsked());
    if (!sent.isEmpty()) {
        QCOMPARE(finished.size(), 0);
        QVERIFY(window.isVisible());
        QVERIFY(rig.comm.isOpen());
        rig.seconds(double(ModemPageLine::kDialAbortReplyMs + 2 * ModemPageLine::kHangUpReplyMs) / 1000);
        rig.clock.settle();
    }
    QCOMPARE(finished.size(), 1);
    QVERIFY(!rig.comm.isOpen());
    QCOMPARE(seen.list, sent);
    // Once the engine is done the window closes.
    QVERIFY(window.close());
}

void TstLineSafety::portChange_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<QStringList>("oldLine");  // what COM1 gets from OK on
    QTest::addColumn<QStringList>("newLine");  // what COM2 gets in the next minute
    QTest::addColumn<QString>("logged");       // the failure's log line, if any
    QTest::addColumn<bool>("byDevice");        // COM1 on the second modem's device, else COM2
    const QStringList page{"ATDT0;", "ATDT1#;", "ATH;"};
    for (const bool byDevice : {false, true}) {
        const char *how = byDevice ? "new device" : "COM2";
        QTest::addRow("%s, ready", how) << State::Ready << QStringList{} << QStringList{} << QString() << byDevice;
        QTest::addRow("%s, page seconds", how)
            << State::PageSeconds << QStringList{"ATH;"} << page << QString("Page failed (port changed)") << byDevice;
        QTest::addRow("%s, dial unanswered", how) << State::NumberUnanswered << QStringList{"<CR>", "ATH;"} << page
                                                  << QString("Page failed (port changed)") << byDevice;
        QTest::addRow("%s, modem test", how) << State::TestPause << QStringList{"ATH;"} << QStringList{}
                                             << QString("Test failed (port changed)") << byDevice;
        // The line was freed by the page itself; its end and grace run on.
        QTest::addRow("%s, after hang-up", how)
            << State::AfterHangUp << QStringList{} << QStringList{} << QString() << byDevice;
    }
}

void TstLineSafety::portChange() {
    QFETCH(State, state);
    QFETCH(QStringList, oldLine);
    QFETCH(QStringList, newLine);
    QFETCH(QString, logged);
    QFETCH(bool, byDevice);

    Rig rig;
    sim::SimModem &second = rig.addModem(2);
    rig.start();
    SettingsDialog dialog(rig.live, rig.wiring.modem, rig.messages);
    // As the program joins them.
    dialog.setPortChangeGuard(
        [&](std::function<void()> proceed) { return rig.engine.freeLineForPortChange(std::move(proceed)); });
    reach(rig, state);
    if (QTest::currentTestFailed()) return;
    Seen first(rig.modem), other(second);
    rig.log.clear();

    dialog.showSettings();
    if (byDevice) {
        // "Other...", and the path typed over the old one.
        auto *devices = child<QComboBox>(&dialog, "cmbdevice");
        devices->setFocus();
        QTest::keyClick(devices, Qt::Key_End);
        auto *path = child<QLineEdit>(&dialog, "txtdevice");
        path->setFocus();
        path->selectAll();
        QTest::keyClicks(path, second.slavePath());
    } else {
        QTest::mouseClick(child<QRadioButton>(&dialog, "ComPort2"), Qt::LeftButton);
    }
    QTest::mouseClick(child<QPushButton>(&dialog, "OKButton"), Qt::LeftButton);
    rig.clock.settle();
    QCOMPARE(first.list, oldLine);
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.isEnabled());
    QCOMPARE(rig.comm.portNumber(), byDevice ? 1 : 2);
    QCOMPARE(rig.comm.devicePath(), second.slavePath());
    QVERIFY(rig.comm.isOpen());
    QCOMPARE(rig.store.read("comm"), QString(byDevice ? "1" : "2"));
    QCOMPARE(rig.store.portDevice(byDevice ? 1 : 2), second.slavePath());
    QVERIFY(!rig.engine.holdsLine() || !newLine.isEmpty());
    if (logged.isEmpty()) {
        QVERIFY(rig.log.filter("failed").isEmpty());
    } else {
        QCOMPARE(rig.log.filter("failed").size(), 1);
        QVERIFY2(rig.log.filter("failed")[0].startsWith(logged), qPrintable(rig.log.join('\n')));
    }

    rig.seconds(Engine::kRetryMs / 1000 + 30);
    QCOMPARE(first.list, oldLine);  // nothing more on the old line
    QCOMPARE(other.list, newLine);
    QVERIFY(rig.messages.shown.isEmpty());
}

QTEST_MAIN(TstLineSafety)
#include "tst_linesafety.moc"
