// The desktop session's end. The session manager's commit request comes
// before a logout that may yet be cancelled: it saves what is to be saved
// and leaves the pager running. Only the session's end (aboutToQuit) hangs
// up and ends the run.
#include "support/rig.h"

#include "settings/store.h"
#include "ui/mainwindow.h"
#include "ui/shell.h"

#include <QApplication>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QtTest>
#include <private/qguiapplication_p.h>

using namespace klaxor;
using namespace klaxor::test;

class TstSession : public QObject {
    Q_OBJECT
private slots:
    void commitRequestOnlySaves();
};

void TstSession::commitRequestOnlySaves() {
    QGuiApplicationPrivate *app = QGuiApplicationPrivate::instance();
    if (!app->session_manager) QSKIP("no session manager on this platform");
    Rig rig;
    rig.writeDefaults();
    MainWindow main(rig.engine);
    Companions companions(rig.wiring, rig.messages);
    attachShell(main, rig.wiring, companions);
    followSession(rig.engine);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    rig.clock.settle();
    QVERIFY(rig.engine.isListening());
    // Placed once shown; then moved by the user.
    QCoreApplication::processEvents();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    main.setGeometry(QRect(available.topLeft() + QPoint(30, 40), QSize(560, 400)));
    QVERIFY(rig.store.groupValue("Window", "geometry").isEmpty());

    app->commitData();
    QVERIFY(!rig.store.groupValue("Window", "geometry").isEmpty());
    QVERIFY(!rig.engine.shutDownAsked());
    rig.clock.settle();
    QVERIFY(rig.engine.isListening());
    // Still a pager: the next call is heard.
    rig.log.clear();
    rig.ring();
    rig.clock.settle();
    QVERIFY2(!rig.log.isEmpty() && rig.log.last().startsWith("Call recieved"), qPrintable(rig.log.join('\n')));

    // The session's end: the engine hangs up on its way out.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    QVERIFY(rig.engine.shutDownAsked());
}

QTEST_MAIN(TstSession)

#include "tst_session.moc"
