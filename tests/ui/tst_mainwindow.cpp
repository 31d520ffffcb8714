// The main window shows what the engine says and passes the menus on.
#include "engine/formats.h"
#include "support/rig.h"
#include "support/themes.h"
#include "support/widgets.h"
#include "ui/mainwindow.h"
#include "ui/textbox.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QtTest>

#if __has_include(<qpa/qplatformaccessibility.h>)
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#define KLAXOR_CAN_HEAR 1
#endif

using namespace klaxor;
using namespace klaxor::test;

namespace {

// What assistive technology was told, as (object name, event type, value).
struct Heard {
    QObject *object;
    QAccessible::Event type;
    QString value;
};
QList<Heard> heard;
void hear(QAccessibleEvent *event) {
    QString value;
    if (event->type() == QAccessible::ValueChanged)
        value = static_cast<QAccessibleValueChangeEvent *>(event)->value().toString();
    heard.append({event->object(), event->type(), value});
}
int heardFrom(QObject *object) {
    return int(std::count_if(heard.cbegin(), heard.cend(), [object](const Heard &h) { return h.object == object; }));
}

}  // namespace

class TstMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init() {
        rig = std::make_unique<Rig>();
        rig->writeDefaults();
        rig->clock.setWallClock(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 7)));
        window = std::make_unique<MainWindow>(rig->engine);
    }
    void cleanup() {
        window.reset();
        rig.reset();
    }

    void creationRunsStartup();
    void menus();
    void clockKeepsTickingDuringPage();
    void hiddenLogStillLogs();
    void clearDuringPage();
    void logFollowsItsEnd();
    void closingEndsTheProgram_data();
    void closingEndsTheProgram();
    void titleSaysWhenNotListening();
    void longStatusKeepsItsEnds();
    void textStandsOutInEveryTheme_data();
    void textStandsOutInEveryTheme();
    void assistiveTechnologyHearsChanges();

private:
    std::unique_ptr<Rig> rig;
    std::unique_ptr<MainWindow> window;
};

void TstMainWindow::creationRunsStartup() {
    QCOMPARE(window->windowTitle(), QString("Klaxor! 1.5"));
    QCOMPARE(window->logLines().size(), 1);
    QVERIFY(window->logLines()[0].startsWith("Klaxor installed"));
    QCOMPARE(window->statusText(), QString("Waiting for Call."));
    QCOMPARE(window->dateText(), QString("7 Mar 2026"));  // the medium date, day first
    // The log writes its dates as the date box does.
    QCOMPARE(window->logLines()[0], "Klaxor installed" + QString(12, ' ') + "7 Mar 2026" + QString(12, ' ') +
                                        timeText(QLocale(), QTime(9, 5, 7)));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->findChild<QWidget *>("txtstatus"));
}

void TstMainWindow::menus() {
    QStringList titles;
    for (QAction *a : window->menuBar()->actions()) {
        titles << a->text();
        for (QAction *item : a->menu()->actions()) titles << "  " + item->text();
    }
    QCOMPARE(titles, (QStringList{"&File", "  &Set-up", "  &Test", "  S&uspend", "  E&nable", "  &Exit", "&Log Window",
                                  "  &View Log Window", "  &Hide Log window", "  &Clear Log Window", "  &Open History",
                                  "&About...", "  &Klaxor!", "  &Help"}));
    // Each item's accelerator is its own within its menu.
    for (QAction *menu : window->menuBar()->actions()) {
        QSet<QChar> keys;
        for (QAction *item : menu->menu()->actions()) {
            const QString text = item->text();
            const QChar key = text.at(text.indexOf('&') + 1).toLower();
            QVERIFY2(!keys.contains(key), qPrintable(text));
            keys.insert(key);
        }
    }
    QSignalSpy setup(window.get(), &MainWindow::setupRequested);
    child<QAction>(window.get(), "mnusetup")->trigger();
    QCOMPARE(setup.size(), 1);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    QCOMPARE(setup.size(), 2);
    QCOMPARE(child<QAction>(window.get(), "mnuexit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QSignalSpy history(window.get(), &MainWindow::historyRequested);
    child<QAction>(window.get(), "mnuopenhistory")->trigger();
    QCOMPARE(history.size(), 1);
    // The menu shows which of Suspend and Enable holds, however it was reached.
    auto *suspend = child<QAction>(window.get(), "mnususpend");
    auto *enable = child<QAction>(window.get(), "mnuenable");
    QVERIFY(!suspend->isChecked() && enable->isChecked());
    suspend->trigger();
    QCOMPARE(window->statusText(), QString("Klaxor! Suspended!"));
    QVERIFY(suspend->isChecked() && !enable->isChecked());
    suspend->trigger();  // again: still suspended, still ticked
    QVERIFY(suspend->isChecked() && !enable->isChecked());
    rig->engine.enable();
    QVERIFY(!suspend->isChecked() && enable->isChecked());
    rig->engine.suspend();
    QVERIFY(suspend->isChecked() && !enable->isChecked());
    // F1 stands beside Help.
    QCOMPARE(child<QAction>(window.get(), "mnuhelp")->shortcut(), QKeySequence(Qt::Key_F1));
    child<QAction>(window.get(), "mnutest")->trigger();
    rig->clock.settle();
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
}

void TstMainWindow::clockKeepsTickingDuringPage() {
    window->findChild<QPushButton *>("cmdPage")->click();
    rig->clock.settle();
    QCOMPARE(rig->commands(), QStringList{"ATDT0;"});
    QStringList shown;
    for (int i = 0; i < 5; ++i) {
        rig->seconds(1);
        shown << window->clockText();
    }
    QCOMPARE(shown.removeDuplicates(), 0);
    QCOMPARE(window->statusText(), QString("About to Page...."));
}

void TstMainWindow::hiddenLogStillLogs() {
    window->show();
    child<QAction>(window.get(), "mnuhidelog")->trigger();
    QVERIFY(!window->logVisible());
    rig->ring();
    child<QAction>(window.get(), "mnuviewlog")->trigger();
    QVERIFY(window->logVisible());
    QVERIFY(window->logLines().last().startsWith("Call recieved"));
}

void TstMainWindow::clearDuringPage() {
    window->findChild<QPushButton *>("cmdPage")->click();
    rig->clock.settle();
    child<QAction>(window.get(), "mnuclearlog")->trigger();
    QVERIFY(window->logLines().isEmpty());
    rig->seconds(11);
    QCOMPARE(window->logLines().size(), 1);
    QVERIFY(window->logLines()[0].startsWith("Klaxor hanging up"));
}

void TstMainWindow::logFollowsItsEnd() {
    window->show();
    auto *log = window->findChild<QAbstractScrollArea *>("lstlog");
    QVERIFY(log);
    QScrollBar *bar = log->verticalScrollBar();
    for (int i = 0; i < 200; ++i) rig->engine.appendLog(QString("line %1 ").arg(i));
    QCoreApplication::processEvents();  // the view catches up once per turn
    QCOMPARE(window->logLines().size(), 201);
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());  // the newest line is in view

    // Scrolled back by the user, the view stays where it was.
    bar->setValue(10);
    rig->engine.appendLog(QStringLiteral("later "));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 10);
    QCOMPARE(window->logLines().last().left(6), QString("later "));

    rig->engine.appendLog(QStringLiteral("last "));
    child<QAction>(window.get(), "mnuclearlog")->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(window->logLines().isEmpty());
}

void TstMainWindow::closingEndsTheProgram_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("window closed") << false;
    QTest::newRow("Ctrl+Q") << true;
}

void TstMainWindow::closingEndsTheProgram() {
    QFETCH(bool, byKey);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    QTimer::singleShot(0, window.get(), [this, byKey] {
        if (byKey)
            QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
        else
            window->close();
    });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);  // ended by the window's close
    QCOMPARE(quit.size(), 1);
}

void TstMainWindow::titleSaysWhenNotListening() {
    // A modem whose device appears only after start-up.
    Rig late(false);
    late.writeDefaults();
    const QString link = late.dir.filePath("ttyACM0");
    late.store.setPortDevice(1, link);
    MainWindow w(late.engine);
    QCOMPARE(w.windowTitle(), QString("Klaxor! 1.5 - Not listening: COM1 (%1)").arg(link));
    QCOMPARE(w.statusText(), QString("Not listening: COM1 (%1) cannot be opened.").arg(link));

    QVERIFY(QFile::link(late.modem.slavePath(), link));
    late.seconds(5);
    QCOMPARE(w.windowTitle(), QString("Klaxor! 1.5"));
    QCOMPARE(w.statusText(), QString("Waiting for Call."));

    // Lost again: said again.
    late.modem.closeMaster();
    late.clock.advance(1);
    QCOMPARE(w.windowTitle(), QString("Klaxor! 1.5 - Not listening: COM1 (%1)").arg(link));
}

void TstMainWindow::longStatusKeepsItsEnds() {
    Rig late(false);
    late.writeDefaults();
    QVERIFY(QDir().mkpath(late.dir.filePath("serial/by-id")));
    const QString link =
        late.dir.filePath("serial/by-id/usb-Conexant_Systems__Inc._USB_Modulation_Modem_24680246-if00");
    late.store.setPortDevice(1, link);
    MainWindow w(late.engine);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString whole = QString("Not listening: COM1 (%1) cannot be opened.").arg(link);
    auto *box = child<TextBox>(&w, "txtstatus");
    QCOMPARE(box->text(), whole);
    // Cut in the middle of the path: what the user must read stays.
    const QString shown = box->shownText();
    QVERIFY2(shown.startsWith("Not listening: COM1 (" + link.left(8)) && shown.endsWith("-if00) cannot be opened.") &&
                 shown.contains(QChar(0x2026)),
             qPrintable(shown));
    QVERIFY(box->fontMetrics().horizontalAdvance(shown) <= box->contentsRect().width());
    QCOMPARE(box->toolTip(), whole);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(box);
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Value), whole);
    QVERIFY(w.logLines().last().startsWith(whole));  // the log keeps it whole

    // Room enough: all of it, no tooltip.
    w.resize(box->fontMetrics().horizontalAdvance(whole) + 600, w.height());
    QTRY_COMPARE(box->shownText(), whole);
    QVERIFY(box->toolTip().isEmpty());
}

void TstMainWindow::textStandsOutInEveryTheme_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << QApplication::style()->standardPalette();
    QTest::newRow("dark") << darkPalette();
}

void TstMainWindow::textStandsOutInEveryTheme() {
    QFETCH(QPalette, palette);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(palette);
    window = std::make_unique<MainWindow>(rig->engine);  // made under the theme, as at start-up
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    rig->seconds(1);  // the clock box fills
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QApplication::setPalette(before);
    for (const char *name : {"txtstatus", "txtdate", "txtclock"}) {
        auto *box = child<QFrame>(window.get(), name);
        const QRect inside(box->mapTo(window.get(), box->contentsRect().topLeft()), box->contentsRect().size());
        const double measured = textContrast(shot.copy(inside));
        QVERIFY2(measured >= 4.5, qPrintable(QString("%1: %2:1").arg(name).arg(measured, 0, 'f', 2)));
    }
}

void TstMainWindow::assistiveTechnologyHearsChanges() {
#ifdef KLAXOR_CAN_HEAR
    // As when a screen reader is listening.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
#else
    QSKIP("Qt's private headers (qt6-base-private-dev) are needed to switch assistive technology on");
#endif
    QAccessible::installUpdateHandler(hear);
    window->show();
    heard.clear();  // only what comes after being shown
    QObject *status = child(window.get(), "txtstatus");
    QObject *date = child(window.get(), "txtdate");
    QObject *clock = child(window.get(), "txtclock");
    QObject *log = child(window.get(), "lstlog");

    rig->seconds(3);  // the clock's seconds: read when asked, never announced
    QCOMPARE(heardFrom(clock), 0);
    QCOMPARE(heardFrom(status), 0);
    rig->ring();
    rig->seconds(2);
    QVERIFY(heardFrom(status) > 0);
    QVERIFY(heardFrom(log) > 0);
    QCOMPARE(heardFrom(clock), 0);
    QCOMPARE(heardFrom(date), 0);
    const auto last = [](QObject *object) {
        for (auto it = heard.crbegin(); it != heard.crend(); ++it)
            if (it->object == object) return it->value;
        return QString();
    };
    QCOMPARE(last(status), window->statusText());
    QCOMPARE(last(log), window->logLines().last());

    const struct {
        QObject *object;
        QString name;
        QString value;
    } exposed[] = {{status, "Status", window->statusText()},
                   {date, "Date", window->dateText()},
                   {clock, "Clock", window->clockText()},
                   {log, "Log Window", window->logLines().last()}};
    for (const auto &e : exposed) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(e.object);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), e.name);
        QCOMPARE(face->text(QAccessible::Value), e.value);
    }
    QVERIFY(!window->clockText().isEmpty());
    QAccessible::installUpdateHandler(nullptr);
}

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
