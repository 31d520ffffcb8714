// The main window shows what the engine says and passes the menus on.
#include "support/rig.h"
#include "support/widgets.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QSignalSpy>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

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
    void closingEndsTheProgram();
    void titleSaysWhenNotListening();

private:
    std::unique_ptr<Rig> rig;
    std::unique_ptr<MainWindow> window;
};

void TstMainWindow::creationRunsStartup() {
    QCOMPARE(window->windowTitle(), QString("Klaxor! 1.5"));
    QCOMPARE(window->logLines().size(), 1);
    QVERIFY(window->logLines()[0].startsWith("Klaxor installed"));
    QCOMPARE(window->statusText(), QString("Waiting for Call."));
    QCOMPARE(window->dateText(), QString("Mar 7, 2026"));  // the locale's medium date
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
    QSignalSpy setup(window.get(), &MainWindow::setupRequested);
    child<QAction>(window.get(), "mnusetup")->trigger();
    QCOMPARE(setup.size(), 1);
    QSignalSpy history(window.get(), &MainWindow::historyRequested);
    child<QAction>(window.get(), "mnuopenhistory")->trigger();
    QCOMPARE(history.size(), 1);
    child<QAction>(window.get(), "mnususpend")->trigger();
    QCOMPARE(window->statusText(), QString("Klaxor! Suspended!"));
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
    rig->engine.appendLog("later ");
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 10);
    QCOMPARE(window->logLines().last().left(6), QString("later "));

    rig->engine.appendLog("last ");
    child<QAction>(window.get(), "mnuclearlog")->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(window->logLines().isEmpty());
}

void TstMainWindow::closingEndsTheProgram() {
    window->show();
    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    QTimer::singleShot(0, window.get(), &QWidget::close);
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

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
