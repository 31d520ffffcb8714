#include "core/clock.h"
#include "engine/engine.h"
#include "modem/mscomm.h"
#include "settings/frmsetup.h"
#include "settings/livesettings.h"
#include "settings/store.h"
#include "ui/frmabout.h"
#include "ui/frmmain.h"
#include "ui/frmsplash.h"
#include "ui/help.h"
#include "ui/messagebox.h"

#include <QApplication>
#include <memory>

using namespace klaxor;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Klaxor"));
    QApplication::setOrganizationName(QStringLiteral("Klaxor"));
    QApplication::setDesktopFileName(QStringLiteral("klaxor"));
    QApplication::setWindowIcon(productIcon());
    // Windows stay alive while hidden; only Exit or closing the main window ends the run.
    QApplication::setQuitOnLastWindowClosed(false);

    SettingsStore store;
    LiveSettingsHolder live(store);
    MSComm comm([&store](int n) { return store.portDevice(n); });
    WidgetMessages messages;
    Engine engine(systemClock(), comm, store, live, messages);
    FrmSetup setup(live, comm, messages);
    QObject::connect(&engine, &Engine::setupRequested, &setup, &FrmSetup::showSettings);
    FrmAbout about;
    Help help;

    // Created only at the hand-over: its creation runs the start-up.
    std::unique_ptr<FrmMain> main;
    FrmSplash splash(systemClock(), [&] {
        main = std::make_unique<FrmMain>(engine);
        FrmMain *m = main.get();
        QObject::connect(m, &FrmMain::setupRequested, &setup, &FrmSetup::showSettings);
        QObject::connect(m, &FrmMain::aboutRequested, &about, &FrmAbout::showAbout);
        QObject::connect(m, &FrmMain::helpRequested, m, [m] { Help::pressF1(m); });
        m->show();
    });
    splash.show();
    return app.exec();
}
