// klaxor-screenshots: shows the real windows one after another, on a
// simulated modem and a store of its own, and saves each with grab().
// Usage: klaxor-screenshots OUTDIR

#include "core/clock.h"
#include "engine/engine.h"
#include "modem/mscomm.h"
#include "settings/frmsetup.h"
#include "settings/livesettings.h"
#include "settings/store.h"
#include "simmodem.h"
#include "ui/frmabout.h"
#include "ui/frmmain.h"
#include "ui/frmsplash.h"
#include "ui/help.h"
#include "ui/messagebox.h"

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
    SettingsStore store(dir.filePath(QStringLiteral("Klaxor.conf")));
    makereg(store);
    store.write(QStringLiteral("callout"), QStringLiteral("30"));
    store.write(QStringLiteral("number"), QStringLiteral("5551234"));
    store.setPortDevice(1, modem.slavePath());
    store.sync();

    LiveSettingsHolder live(store);
    MSComm comm([&store](int n) { return store.portDevice(n); });
    WidgetMessages messages;
    Engine engine(clock, comm, store, live, messages);
    FrmSetup setup(live, comm, messages);
    FrmAbout about;
    Help help;
    std::unique_ptr<FrmMain> main;
    FrmSplash splash(clock, [&] {
        main = std::make_unique<FrmMain>(engine);
        QObject::connect(main.get(), &FrmMain::setupRequested, &setup, &FrmSetup::showSettings);
        QObject::connect(main.get(), &FrmMain::aboutRequested, &about, &FrmAbout::showAbout);
        QObject::connect(main.get(), &FrmMain::helpRequested, main.get(), [&] { Help::pressF1(main.get()); });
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
        {0, [&] { main->mnusetup->trigger(); }},
        {700, [&] {
             QWidget *dialog = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &setup;
             save(dialog, "settings");
             setup.hide();
         }},
        {0, [&] { main->mnuklaxor->trigger(); }},
        {500, [&] { save(&about, "about"); }},
        {0, [&] { main->mnuhelp->trigger(); }},
        {700, [&] { save(help.window(), "help"); }},
        {0, [&] { help.window()->browser()->setSource(QUrl(QStringLiteral("qrc:/help/klaxor.html#settings"))); }},
        {300, [&] { save(help.window(), "help-settings"); }},
        {0, [&] { app.exit(failures ? 1 : 0); }},
    };
    splash.show();
    script.go();
    return app.exec();
}
