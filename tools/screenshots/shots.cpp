// klaxor-screenshots: shows the real windows one after another, on a
// simulated modem and a store of its own, and saves each with grab().
// Usage: klaxor-screenshots OUTDIR

#include "core/clock.h"
#include "engine/wiring.h"
#include "settings/keys.h"
#include "modem/modemport.h"
#include "ui/settingsdialog.h"
#include "settings/livesettings.h"
#include "settings/store.h"
#include "simmodem.h"
#include "ui/aboutwindow.h"
#include "ui/mainwindow.h"
#include "ui/productpicture.h"
#include "ui/splashwindow.h"
#include "ui/help.h"
#include "ui/messagebox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

using namespace klaxor;

namespace {

// Steps run one after another, each after its own delay in real time.
struct Script {
    struct Step {
        int afterMs;
        std::function<void()> run;
    };
    QList<Step> steps;
    int next = 0;
    void go() {
        if (next >= steps.size()) return;
        const Step &s = steps[next++];
        QTimer::singleShot(s.afterMs, [this, s] {
            s.run();
            go();
        });
    }
};

}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Klaxor"));
    QApplication::setOrganizationName(QStringLiteral("Klaxor"));
    QApplication::setWindowIcon(productIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "klaxor-screenshots: cannot make %s\n", qPrintable(out.path()));
        return 2;
    }

    Clock &clock = systemClock();
    sim::SimModem modem(clock);
    if (!modem.isOpen()) {
        std::fprintf(stderr, "klaxor-screenshots: %s\n", qPrintable(modem.errorString()));
        return 2;
    }
    modem.setDialDelayMs(500);

    // Never the user's store: defaults in a folder of our own, COM1 on the simulator.
    QTemporaryDir dir;
    WidgetMessages messages;
    Wiring wiring(clock, messages, dir.filePath(QStringLiteral("Klaxor.conf")));
    SettingsStore &store = wiring.store;
    writeDefaults(store);
    store.write(keys::callout.key(), QStringLiteral("30"));
    store.write(keys::number.key(), QStringLiteral("5551234"));
    store.setPortDevice(1, modem.slavePath());

    SettingsDialog setup(wiring.live, wiring.port, messages);
    AboutWindow about;
    Help help;
    std::unique_ptr<MainWindow> main;
    SplashWindow splash(clock, [&] {
        main = std::make_unique<MainWindow>(wiring.engine);
        QObject::connect(main.get(), &MainWindow::setupRequested, &setup, &SettingsDialog::showSettings);
        QObject::connect(main.get(), &MainWindow::aboutRequested, &about, &AboutWindow::showAbout);
        QObject::connect(main.get(), &MainWindow::helpRequested, main.get(), [&] { Help::pressF1(main.get()); });
        main->show();
    });

    int failures = 0;
    auto save = [&](QWidget *w, const char *name) {
        const QString path = out.filePath(QLatin1String(name) + QStringLiteral(".png"));
        const bool ok = w && w->isVisible() && w->grab().save(path);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
        if (!ok) ++failures;
    };

    Script script;
    script.steps = {
        {600, [&] { save(&splash, "splash"); }},
        // The hand-over comes at 3 s; the clock box fills a second later.
        {4200, [&] { save(main.get(), "main-ready"); }},
        {0, [&] { modem.ring(); }},
        {2600, [&] { save(main.get(), "main-countdown"); }},
        {0, [&] { main->findChild<QAction *>(QStringLiteral("mnusetup"))->trigger(); }},
        {700, [&] {
             QWidget *dialog = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &setup;
             save(dialog, "settings");
             setup.hide();
         }},
        {0, [&] { main->findChild<QAction *>(QStringLiteral("mnuklaxor"))->trigger(); }},
        {500, [&] { save(&about, "about"); }},
        {0, [&] { main->findChild<QAction *>(QStringLiteral("mnuhelp"))->trigger(); }},
        {700, [&] { save(help.window(), "help"); }},
        {0, [&] { help.window()->browser()->setSource(QUrl(QStringLiteral("qrc:/help/klaxor.html#settings"))); }},
        {300, [&] { save(help.window(), "help-settings"); }},
        {0, [&] { app.exit(failures ? 1 : 0); }},
    };
    splash.show();
    script.go();
    return app.exec();
}
