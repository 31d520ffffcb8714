#include "core/clock.h"
#include "engine/wiring.h"
#include "ui/aboutwindow.h"
#include "ui/help.h"
#include "ui/mainwindow.h"
#include "ui/messagebox.h"
#include "ui/productpicture.h"
#include "ui/settingsdialog.h"
#include "ui/splashwindow.h"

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

    WidgetMessages messages;
    Wiring wiring(systemClock(), messages);
    SettingsDialog setup(wiring.live, wiring.port, messages);
    QObject::connect(&wiring.engine, &Engine::setupRequested, &setup, &SettingsDialog::showSettings);
    AboutWindow about;
    Help help;

    // Created only at the hand-over: its creation runs the start-up.
    std::unique_ptr<MainWindow> main;
    SplashWindow splash(systemClock(), [&] {
        main = std::make_unique<MainWindow>(wiring.engine);
        MainWindow *m = main.get();
        QObject::connect(m, &MainWindow::setupRequested, &setup, &SettingsDialog::showSettings);
        QObject::connect(m, &MainWindow::aboutRequested, &about, &AboutWindow::showAbout);
        QObject::connect(m, &MainWindow::helpRequested, m, [m] { Help::pressF1(m); });
        m->show();
    });
    splash.show();
    return app.exec();
}
