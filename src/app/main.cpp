#include "app/commandline.h"
#include "app/instancelock.h"
#include "core/clock.h"
#include "core/lastditch.h"
#include "core/logging.h"
#include "core/said.h"
#include "core/signalwatcher.h"
#include "core/translations.h"
#include "settings/keys.h"
#include "ui/desktopnotifier.h"
#include "ui/mainwindow.h"
#include "ui/messagebox.h"
#include "ui/productpicture.h"
#include "ui/shell.h"
#include "ui/splashwindow.h"
#include "ui/trayicon.h"
#include "ui/traystate.h"
#include "wiring/wiring.h"

#include <QApplication>
#include <QDBusConnection>
#include <QThreadPool>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace klaxor;

namespace {

void say(const QString &text) {
    std::fprintf(stderr, "klaxor: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// Another Klaxor holds the store: it raises its window and this one ends
// (status 0), or it is the service, or it cannot be reached (status 1).
int handOverToHolder(QApplication &app, InstanceLock &lock, const QString &storePath) {
    QObject::connect(&lock, &InstanceLock::holderAnswered, &app, [storePath](InstanceLock::Role holder) {
        if (holder == InstanceLock::Role::Desktop) return QCoreApplication::exit(0);
        say(QCoreApplication::translate("klaxor", "The Klaxor service is running on this settings store (%1); "
                                                  "stop it before starting the desktop program.")
                .arg(storePath));
        QCoreApplication::exit(1);
    });
    QObject::connect(&lock, &InstanceLock::holderUnreachable, &app, [storePath] {
        say(QCoreApplication::translate("klaxor", "Another Klaxor holds this settings store (%1) but does not answer.")
                .arg(storePath));
        QCoreApplication::exit(1);
    });
    return app.exec();
}

}  // namespace

int main(int argc, char *argv[]) {
    // Before QApplication, which needs a display; under an application of
    // its own, which the catalogues need.
    const CommandLine line = [&] {
        QCoreApplication early(argc, argv);
        installTranslations();
        return parseCommandLine(argc, argv,
                                QCoreApplication::translate(
                                    "klaxor", "Klaxor: pages you when the phone line rings, through a Hayes modem."));
    }();
    const QString storePath = line.storePath().isEmpty() ? defaultStorePath() : line.storePath();
    if (line.debug) enableDebugTraces();
    QApplication app(argc, argv);
    // After the platform plugin, whose exit(1) on a broken X connection
    // must still hang up.
    SignalWatcher::ignore(SIGPIPE);
    lastditch::install();
    installTranslations();
    // The raster engine splits every fill of more than 95 rows across the
    // global pool, which would start a thread a core, each with its stack
    // and malloc arena, to paint one small window.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QApplication::setApplicationName(QStringLiteral("Klaxor"));
    QApplication::setOrganizationName(QStringLiteral("Klaxor"));
    QApplication::setDesktopFileName(QStringLiteral("klaxor"));
    QApplication::setWindowIcon(productIcon());
    // Windows stay alive while hidden; only Exit or closing the main window ends the run.
    QApplication::setQuitOnLastWindowClosed(false);

    // One Klaxor per store: a later start hands over before it shows anything.
    InstanceLock lock(storePath, InstanceLock::Role::Desktop);
    if (lock.acquire() == InstanceLock::Result::Busy) return handOverToHolder(app, lock, storePath);
    // Held, perhaps with a word about it, or no lock to be had: run anyway.
    if (!lock.errorString().isEmpty()) say(lock.errorString());

    WidgetMessages messages;
    Wiring wiring(systemClock(), messages, line.storePath());
    Engine &engine = wiring.engine;
    engine.setNumberRequired(true);
    wiring.checkLastRun(lock.tookOver());
    Companions companions(wiring, messages);
    TrayState trayState(systemClock(), engine);
    trayState.setNotifying([&wiring] {
        // The record while the dialog edits it; the store until then.
        const int notify = wiring.live.loaded() ? wiring.live.get().notify
                                                : keys::notify.integerOr(wiring.store.read(keys::notify.key()));
        return notify != 0;
    });

    // The broker's connection, in the tooltip while MQTT is on.
    QObject::connect(&wiring.mqtt, &MqttOutlet::connectionChanged, &trayState, [&wiring, &trayState](bool connected) {
        if (!wiring.mqtt.isOn()) return trayState.setNote({});
        trayState.setNote(connected ? said(Said::MqttConnected).arg(wiring.mqtt.brokerHost()).shown()
                                    : QCoreApplication::translate("klaxor", "MQTT broker not connected"));
    });

    // A cellular modem's network and signal, in the tooltip.
    trayState.watch(&wiring.cellular);

    // Every way out goes through the engine, which hangs up first.
    QObject::connect(&engine, &Engine::finished, &app, [] { QCoreApplication::exit(0); });
    SignalWatcher signalWatcher;
    // Every signal that would end the program ends it this way.
    const QList<int> endSignals = SignalWatcher::endingByDefault();
    for (int signo : endSignals) signalWatcher.watch(signo);
    QObject::connect(&signalWatcher, &SignalWatcher::received, &app, [&](int signo) {
        // A second way out while hanging up ends the program now.
        if (engine.shutDownAsked()) lastditch::exitNow(128 + signo);
        signalWatcher.setEndAtOnce(endSignals);
        engine.shutDown();
    });
    followSession(engine);

    // Created only at the hand-over: its creation runs the start-up.
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<TrayIcon> tray;
    // The desktop's notification service, with or without a tray.
    DesktopNotifier notifier(trayState, QDBusConnection::sessionBus());
    SplashWindow splash(systemClock(), [&] {
        main = std::make_unique<MainWindow>(engine);
        attachShell(*main, wiring, companions);
        QObject::connect(main.get(), &MainWindow::historyRequested, main.get(),
                         [&wiring, &messages, &main] { openHistory(wiring.history.path(), messages, main.get()); });
        tray = std::make_unique<TrayIcon>(trayState, *main);
        tray->setCloseToTray(
            [&wiring] { return keys::closetotray.integerOr(wiring.store.read(keys::closetotray.key())) == 1; });
        notifier.attach(*tray);
        main->show();
    });
    QObject::connect(&lock, &InstanceLock::raiseRequested, &app, [&] {
        QWidget *front = main ? static_cast<QWidget *>(main.get()) : &splash;
        front->showNormal();
        front->raise();
        front->activateWindow();
    });
    splash.show();
    int status = app.exec();
    // Left by a quit from outside (aboutToQuit has begun the hang-up): the
    // loop runs on until the line is free.
    if (!engine.shutDownDone()) status = app.exec();
    wiring.stopped();
    // The broker hears "offline" before the program ends.
    wiring.closeOutlets();
    return status;
}
