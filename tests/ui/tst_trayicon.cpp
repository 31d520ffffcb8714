// The tray icon shows the tray state and offers the File menu's commands.
#include "support/rig.h"
#include "support/widgets.h"
#include "ui/mainwindow.h"
#include "ui/trayicon.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

using Picture = TrayState::Picture;

class TstTrayIcon : public QObject {
    Q_OBJECT
private slots:
    void init() {
        rig = std::make_unique<Rig>();
        rig->writeDefaults();
        window = std::make_unique<MainWindow>(rig->engine);  // runs the start-up
        state = std::make_unique<TrayState>(rig->clock, rig->engine);
        tray = std::make_unique<TrayIcon>(*state, *window);
        rig->clock.settle();
    }
    void cleanup() {
        tray.reset();
        state.reset();
        window.reset();
        rig.reset();
    }

    void menuIsTheFileMenus();
    void showsTheState();
    void everyPictureDiffers();
    void showBringsTheWindowBack();
    void closingToTheTray_data();
    void closingToTheTray();

private:
    std::unique_ptr<Rig> rig;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<TrayState> state;
    std::unique_ptr<TrayIcon> tray;
};

void TstTrayIcon::menuIsTheFileMenus() {
    QCOMPARE(tray->icon()->contextMenu(), tray->menu());
    QList<QAction *> actions;
    QStringList names;
    for (QAction *a : tray->menu()->actions())
        if (!a->isSeparator()) {
            actions.append(a);
            names.append(a->objectName());
        }
    QCOMPARE(names, (QStringList{"mnutrayshow", "mnutest", "mnususpend", "mnuenable", "mnuexit"}));
    QCOMPARE(tray->menu()->defaultAction(), actions[0]);
    // The very actions of the File menu: their texts, and where they lead.
    for (int i = 1; i < actions.size(); ++i) QCOMPARE(actions[i], child<QAction>(window.get(), names[i]));
    actions[2]->trigger();
    QCOMPARE(rig->engine.status(), QString("Klaxor! Suspended!"));
    rig->clock.settle();
    QVERIFY(state->suspended());
    actions[4]->trigger();
    QVERIFY(rig->engine.shutDownAsked());
}

void TstTrayIcon::showsTheState() {
    const QImage listening = tray->icon()->icon().pixmap(22).toImage();
    QCOMPARE(tray->icon()->toolTip(), state->toolTip());
    rig->ring();
    QCOMPARE(state->picture(), Picture::CountingDown);
    QCOMPARE(tray->icon()->toolTip(), state->toolTip());
    QVERIFY(tray->icon()->toolTip().contains("paging in 210 seconds"));
    QCOMPARE(tray->icon()->icon().pixmap(22).toImage(),
             TrayIcon::picture(Picture::CountingDown, false).pixmap(22).toImage());
    QVERIFY(tray->icon()->icon().pixmap(22).toImage() != listening);
    rig->seconds(1);
    QVERIFY(tray->icon()->toolTip().contains("paging in 209 seconds"));
}

void TstTrayIcon::everyPictureDiffers() {
    QList<QImage> seen;
    for (Picture p :
         {Picture::Listening, Picture::CountingDown, Picture::Paging, Picture::Grace, Picture::NotListening})
        for (bool suspended : {false, true})
            for (int side : {16, 22, 48}) {
                const QImage image = TrayIcon::picture(p, suspended).pixmap(side).toImage();
                // At the screen's scale: a tray at 2x gets twice the pixels.
                QCOMPARE(image.deviceIndependentSize(), QSizeF(side, side));
                // Transparent about the disc, so any tray's colour shows there.
                QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
                if (side == 22) {
                    QVERIFY(!seen.contains(image));
                    seen.append(image);
                }
            }
}

void TstTrayIcon::showBringsTheWindowBack() {
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // No tray here: minimising leaves the window where it is.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    window->showMinimized();
    rig->clock.settle();
    QVERIFY(window->isVisible());
    window->hide();
    for (QAction *a : tray->menu()->actions())
        if (a->objectName() == "mnutrayshow") a->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
}

void TstTrayIcon::closingToTheTray_data() {
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<bool>("present");
    QTest::newRow("wanted, with a tray") << true << true;
    QTest::newRow("wanted, no tray") << true << false;
    QTest::newRow("not wanted") << false << true;
}

void TstTrayIcon::closingToTheTray() {
    QFETCH(bool, wanted);
    QFETCH(bool, present);
    tray->setCloseToTray([wanted] { return wanted; });
    tray->setTrayPresent([present] { return present; });
    // The notice goes the way every notice goes (the service, else the balloon).
    QSignalSpy notified(state.get(), &TrayState::notify);
    QSignalSpy balloon(tray.get(), &TrayIcon::notified);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->close();
    if (!wanted || !present) {
        // Closing ends the program, as Exit does.
        QVERIFY(rig->engine.shutDownAsked());
        QCOMPARE(notified.size(), 0);
        return;
    }
    QVERIFY(!window->isVisible());
    QVERIFY(!rig->engine.shutDownAsked());
    QCOMPARE(notified.size(), 1);
    QCOMPARE(notified[0][0].value<TrayState::Notice>(), TrayState::Notice::ClosedToTray);
    QVERIFY(notified[0][2].toString().contains("File > Exit"));
    QCOMPARE(balloon.size(), 0);
    // Said once: the next close hides it without a word.
    window->show();
    window->close();
    QVERIFY(!window->isVisible());
    QCOMPARE(notified.size(), 1);
    child<QAction>(window.get(), "mnuexit")->trigger();
    QVERIFY(rig->engine.shutDownAsked());
}

QTEST_MAIN(TstTrayIcon)
#include "tst_trayicon.moc"
