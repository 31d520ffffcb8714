// The shell around the main window: splash hand-over, About, Help and F1.
#include "support/rig.h"
#include "support/widgets.h"

#include "ui/aboutwindow.h"
#include "ui/mainwindow.h"
#include "ui/splashwindow.h"
#include "ui/help.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

using namespace klaxor;
using namespace klaxor::test;

namespace {

int topLevelsNamed(const QString &name) {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name) ++n;
    return n;
}

QString helpSource() {
    QFile f(QStringLiteral(":/help/klaxor.html"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

class TstShell : public QObject {
    Q_OBJECT
private slots:
    void splashHandsOverOnThirdTick();
    void aboutTwiceShowsOneWindow();
    void f1OpensHelpAtContents();
    void helpItemPressesF1();
    void helpCoversEveryText_data();
    void helpCoversEveryText();
};

void TstShell::splashHandsOverOnThirdTick() {
    Rig rig;
    std::unique_ptr<MainWindow> main;
    int created = 0;
    QPointer<SplashWindow> splash = new SplashWindow(rig.clock, [&] {
        ++created;
        main = std::make_unique<MainWindow>(rig.engine);
        main->show();
    });
    QSignalSpy handed(splash.data(), &SplashWindow::handedOver);
    splash->show();

    QCOMPARE(splash->windowTitle(), QString("Klaxor! 1.5"));
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(splash->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(child<QFrame>(splash.data(), "frsplash")->geometry(), splash->rect());
    QVERIFY(!child<QLabel>(splash.data(), "Picture1")->pixmap().isNull());
    QVERIFY(child<Timer>(splash.data(), "tmrsplash")->isActive());

    rig.seconds(2.999);
    QCOMPARE(created, 0);
    QVERIFY(splash->isVisible());
    QVERIFY(rig.log.isEmpty());  // start-up has not run

    rig.seconds(0.001);
    QCOMPARE(created, 1);
    QCOMPARE(handed.size(), 1);
    QVERIFY(!splash->isVisible());
    QVERIFY(main->isVisible());
    QVERIFY(!child<Timer>(splash.data(), "tmrsplash")->isActive());
    QCOMPARE(main->statusText(), QString("Waiting for Call."));

    rig.seconds(30);
    QCOMPARE(created, 1);
    QVERIFY(!child<Timer>(splash.data(), "tmrsplash")->isActive());
    // Loaded, only hidden: a deferred delete would have run by now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(splash);
    delete splash.data();
}

void TstShell::aboutTwiceShowsOneWindow() {
    Rig rig;
    MainWindow main(rig.engine);
    AboutWindow about;
    connect(&main, &MainWindow::aboutRequested, &about, &AboutWindow::showAbout);
    main.show();

    child<QAction>(&main, "mnuklaxor")->trigger();
    child<QAction>(&main, "mnuklaxor")->trigger();
    QCOMPARE(topLevelsNamed("frmabout"), 1);
    QVERIFY(about.isVisible());
    QVERIFY(!about.isModal());
    QCOMPARE(about.windowTitle(), QString("About Klaxor! 1.5"));
    QVERIFY(!(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(child<QLabel>(&about, "lblabout")->text().startsWith("Klaxor! Version 1.5"));
    QVERIFY(child<QLabel>(&about, "lblabout")->text().size() > QString("Klaxor! Version 1.5").size());
    QVERIFY(!child<QLabel>(&about, "Label1")->text().isEmpty());
    const QString notice = child<QLabel>(&about, "lbllicense")->text();
    QVERIFY(notice.contains("GNU General Public License"));
    QVERIFY(notice.contains("either version 3 of the License, or\n(at your option) any later version"));
    QVERIFY(notice.contains("NO WARRANTY"));
    QCOMPARE(child<QPushButton>(&about, "cmdabout")->text(), QString("OK"));

    QTest::mouseClick(child<QPushButton>(&about, "cmdabout"), Qt::LeftButton);
    QVERIFY(!about.isVisible());
    QVERIFY(main.isVisible());
    child<QAction>(&main, "mnuklaxor")->trigger();
    QVERIFY(about.isVisible());
    QCOMPARE(topLevelsNamed("frmabout"), 1);
}

void TstShell::f1OpensHelpAtContents() {
    Rig rig;
    MainWindow main(rig.engine);
    AboutWindow about;
    Help help;
    main.show();
    HelpWindow *window = help.window();
    QVERIFY(!window->isVisible());

    QTest::keyClick(&main, Qt::Key_F1);
    QVERIFY(window->isVisible());
    QCOMPARE(window->browser()->source(), HelpWindow::contentsUrl());
    QVERIFY(window->browser()->toPlainText().contains("Waiting for Call."));

    // The contents head the page: within a line of its top.
    QScrollBar *bar = window->browser()->verticalScrollBar();
    const int atContents = bar->value();
    QVERIFY(bar->maximum() > 0);
    QVERIFY(atContents < window->browser()->fontMetrics().height());

    // Wherever the reader went, F1 from any window comes back to the contents.
    window->browser()->setSource(QUrl("qrc:/help/klaxor.html#store"));
    QVERIFY(bar->value() > 0);
    about.show();
    QTest::keyClick(&about, Qt::Key_F1);
    QCOMPARE(window->browser()->source(), HelpWindow::contentsUrl());
    QCOMPARE(bar->value(), atContents);

    bar->setValue(bar->maximum());
    QTest::keyClick(window->browser(), Qt::Key_F1);
    QCOMPARE(bar->value(), atContents);
    QCOMPARE(topLevelsNamed("help"), 1);
}

void TstShell::helpItemPressesF1() {
    Rig rig;
    MainWindow main(rig.engine);
    Help help;
    connect(&main, &MainWindow::helpRequested, &main, [&main] { Help::pressF1(&main); });
    main.show();

    // The item works by the key: a filter that swallows F1 first leaves the help shut.
    struct Swallow : QObject {
        bool eventFilter(QObject *, QEvent *e) override {
            return e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F1;
        }
    } swallow;
    qApp->installEventFilter(&swallow);
    child<QAction>(&main, "mnuhelp")->trigger();
    QVERIFY(!help.window()->isVisible());
    qApp->removeEventFilter(&swallow);

    child<QAction>(&main, "mnuhelp")->trigger();
    QVERIFY(help.window()->isVisible());
    QCOMPARE(help.window()->browser()->source(), HelpWindow::contentsUrl());
    QTextBrowser *browser = help.window()->browser();
    QVERIFY(browser->verticalScrollBar()->value() < browser->fontMetrics().height());
}

void TstShell::helpCoversEveryText_data() {
    QTest::addColumn<QString>("text");
    const char *texts[] = {"Call recieved", "Klaxor installed", "Klaxor tested", "Klaxor paging out",
                           "Klaxor hanging up", "Page failed (REASON)", "Test failed (REASON)",
                           "Not a call (REPLY)", "Waiting for Call.", "Calling in.... N Seconds.", "About to Page....",
                           "Hanging Up....", "Grace Ends in.... N Seconds.", "Waiting for next call.",
                           "Testing....", "Klaxor! Suspended!", "Klaxor! enabled!",
                           "Page failed: REASON. Retrying in 30 Seconds.", "Test failed: REASON.",
                           "dialout", "[Ports]", "~/.config/Klaxor/Klaxor.conf", "NO DIALTONE",
                           "60 seconds", "klaxor-modemsim", "GNU General Public License",
                           "either version 3 of the License, or (at your option) any later version",
                           "ID_MM_DEVICE_IGNORE", "77-klaxor-voice-modems.rules",
                           "Modem set-up failed (REASON)", "Modem set-up not sent (RULE)", "Caller ID on (COMMAND)",
                           "caller ID not supported", "Modem set-up failed: REASON.", "AT+GCI=", "ATZ", "S0=0",
                           "AT+VCID=1", "AT#CID=1", "AT+CLIP=1", "Caller private", "Not paged (RULE)",
                           "Not a call (message only)", "Never page for", "Page only for", "under 5 seconds"};
    for (const char *t : texts) QTest::newRow(t) << QString::fromUtf8(t);
}

void TstShell::helpCoversEveryText() {
    QFETCH(QString, text);
    HelpWindow window;  // loads the compiled-in resources
    QVERIFY(helpSource().contains(text));
}

QTEST_MAIN(TstShell)
#include "tst_shell.moc"
