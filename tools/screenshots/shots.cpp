// klaxor-screenshots: shows the real windows one after another, on a
// simulated modem and a store of its own, and saves each with grab(), and
// the whole screen where windows lie over one another.
// Usage: klaxor-screenshots [--dark] [--tray] [--notifications] [--lines] OUTDIR
//   --dark: under a dark palette; --tray: the tray in each state;
//   --lines: a cellular modem with a SIM PIN, a SIP line, a call monitor and
//   an NCID server (on loopback, where none answers), text pages and a
//   fallback line, so that every box of theirs shows something;
//   --notifications: only the desktop notifications of a call with its
//   caller and of a failed page, from the session bus's service (dunst).

#include "core/clock.h"
#include "core/translations.h"
#include "modem/modemport.h"
#include "settings/keys.h"
#include "settings/livesettings.h"
#include "settings/setupactions.h"
#include "settings/store.h"
#include "simmodem.h"
#include "ui/aboutwindow.h"
#include "ui/desktopnotifier.h"
#include "ui/help.h"
#include "ui/mainwindow.h"
#include "ui/messagebox.h"
#include "ui/productpicture.h"
#include "ui/settingsdialog.h"
#include "ui/shell.h"
#include "ui/splashwindow.h"
#include "ui/trayicon.h"
#include "ui/traystate.h"
#include "wiring/wiring.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTabWidget>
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

// A dark theme as desktops ship them: light text on dark grounds.
QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2d, 0x2d, 0x30), text(0xe8, 0xe8, 0xe8);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x40));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x55));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x4a));
    p.setColor(QPalette::Mid, QColor(0x25, 0x25, 0x28));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1c));
    p.setColor(QPalette::Shadow, Qt::black);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // The locale's language, as the program shows it (LANG=de_DE.UTF-8 ...).
    installTranslations(QLocale(), QStringLiteral(KLAXOR_TRANSLATIONS_DIR));
    QApplication::setApplicationName(QStringLiteral("Klaxor"));
    QApplication::setOrganizationName(QStringLiteral("Klaxor"));
    QApplication::setWindowIcon(productIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.removeAll(QStringLiteral("--dark"))) QApplication::setPalette(darkPalette());
    const bool trayShots = args.removeAll(QStringLiteral("--tray")) > 0;
    const bool noticeShots = args.removeAll(QStringLiteral("--notifications")) > 0;
    const bool lineShots = args.removeAll(QStringLiteral("--lines")) > 0;
    const QDir out(args.isEmpty() ? QStringLiteral("screenshots") : args.first());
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
    // Made-up secrets, which the Notify page must show as "***".
    store.write(keys::push.key(), QStringLiteral("ntfys://tk_madeup@ntfy.sh/klaxor-calls\npover://USERKEY@APPTOKEN"));
    store.setPortDevice(1, modem.slavePath());
    if (noticeShots) store.write(keys::callerid.key(), QStringLiteral("1"));
    if (lineShots) {
        sim::CellularConfig cellular;
        cellular.pin = "1234";
        modem.setCellular(cellular);
        // Made-up secrets again: shown as "***" until "Show" is ticked.
        const std::pair<QString, QString> lines[] = {
            {keys::cellular.key(), QStringLiteral("1")},
            {keys::simpin.key(), QStringLiteral("1234")},
            {keys::smsnumber.key(), QStringLiteral("+441632960999")},
            {keys::pageline.key(), QStringLiteral("sms")},
            {keys::fallbackline.key(), QStringLiteral("modem")},
            {keys::sip.key(), QStringLiteral("sip:klaxor@127.0.0.1")},
            {keys::sipuser.key(), QStringLiteral("klaxor")},
            {keys::sippassword.key(), QStringLiteral("madeup-sip-secret")},
            {keys::sipregistrar.key(), QStringLiteral("sip:127.0.0.1:15999")},
            {keys::sipport.key(), QStringLiteral("15998")},
            {keys::callmonitor.key(), QStringLiteral("127.0.0.1:15997")},
            {keys::callmonitornumbers.key(), QStringLiteral("5551234,5551235")},
            {keys::ncid.key(), QStringLiteral("127.0.0.1:15996")},
            {keys::skipanswered.key(), QStringLiteral("1")},
        };
        for (const auto &[key, value] : lines) store.write(key, value);
    }

    Companions companions(wiring, messages);
    SettingsDialog &setup = companions.setup();
    AboutWindow &about = companions.about();
    Help &help = companions.help();
    TrayState trayState(clock, wiring.engine);
    // The cellular modem in the tooltip, as the program shows it.
    trayState.watch(&wiring.cellular);
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<MainWindow> main;
    // The script runs it on a bus of its own: the tray balloons where no
    // service is, dunst for the notifications.
    DesktopNotifier notifier(trayState, QDBusConnection::sessionBus());
    SplashWindow splash(clock, [&] {
        main = std::make_unique<MainWindow>(wiring.engine);
        attachShell(*main, wiring, companions);
        tray = std::make_unique<TrayIcon>(trayState, *main);
        notifier.attach(*tray);
        main->show();
    });

    int failures = 0;
    auto save = [&](QWidget *w, const char *name) {
        const QString path = out.filePath(QLatin1String(name) + QStringLiteral(".png"));
        const bool ok = w && w->isVisible() && w->grab().save(path);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
        if (!ok) ++failures;
    };
    // The message box showing, saved and closed.
    auto saveBox = [&](const char *name) {
        QMessageBox *box = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible()) box = b;
        save(box, name);
        if (box) box->close();
    };
    auto saveScreen = [&](const char *name) {
        const QString path = out.filePath(QLatin1String(name) + QStringLiteral(".png"));
        QScreen *screen = QGuiApplication::primaryScreen();
        const bool ok = screen && screen->grabWindow(0).save(path);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
        if (!ok) ++failures;
    };

    // A tray host started after Klaxor, docked at the top right: the icon
    // must come to it by itself.
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    QProcess trayHost;
    auto startTray = [&] {
        if (trayer.isEmpty()) {
            std::printf("FAILED: trayer is not installed (scripts/deps.sh installs it)\n");
            ++failures;
            return;
        }
        trayHost.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--transparent"),
                                QStringLiteral("false"), QStringLiteral("--SetDockType"), QStringLiteral("true")});
    };
    // The tray's corner, four times as large pixel for pixel; with wide, the
    // corner and the notification beside it as they are.
    auto saveTray = [&](const char *name, bool wide = false) {
        if (trayer.isEmpty()) return;
        const QString path = out.filePath(QLatin1String(name) + QStringLiteral(".png"));
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = screen->geometry();
        const QPixmap shot = wide ? screen->grabWindow(0, area.right() - 399, 0, 400, 150)
                                  : screen->grabWindow(0, area.right() - 63, 0, 64, 36).scaled(256, 144);
        const bool ok =
            QSystemTrayIcon::isSystemTrayAvailable() && tray && tray->icon()->isVisible() && shot.save(path);
        std::printf("%s %s (%s)\n", ok ? "saved" : "FAILED", qPrintable(path),
                    qPrintable(trayState.toolTip().replace(QLatin1Char('\n'), QStringLiteral(" / "))));
        if (!ok) ++failures;
    };
    // The tray in each state, the main window minimised to it; the call's
    // countdown is still running from the shots above.
    const QList<Script::Step> traySteps{
        {0, [&] { startTray(); }},
        {1500, [&] { main->showMinimized(); }},
        {800, [&] { saveTray("tray-countdown"); }},
        {0, [&] { wiring.engine.suspend(); }},
        {300, [&] { saveTray("tray-countdown-suspended"); }},
        {0, [&] { wiring.live.edit([&](LiveSettings &l) { l.callOut = QStringLiteral("1"); }); }},
        {2500, [&] { saveTray("tray-paging"); }},
        {18000,
         [&] {
             saveTray("tray-grace");
             saveTray("tray-notice-paged", true);
         }},
        {0, [&] { wiring.live.edit([&](LiveSettings &l) { l.graceMinutes = QStringLiteral("0.05"); }); }},
        {4000, [&] { saveTray("tray-listening"); }},
        {0, [&] { wiring.engine.suspend(); }},
        {300, [&] { saveTray("tray-listening-suspended"); }},
        {0, [&] { wiring.engine.enable(); }},
        {0, [&] { modem.closeMaster(); }},
        {500,
         [&] {
             saveTray("tray-not-listening");
             saveTray("tray-notice-modem-lost", true);
             std::printf("main window %s\n", main->isVisible() ? "shown" : "hidden in the tray");
             trayHost.terminate();
             trayHost.waitForFinished(2000);  // the tool ends here; nothing else runs
         }},
    };

    // The notification service's corner of the screen (tests/support/dunstrc).
    auto saveNotice = [&](const char *name) {
        const QString path = out.filePath(QLatin1String(name) + QStringLiteral(".png"));
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = screen->geometry();
        const bool ok = screen->grabWindow(0, area.right() - 419, 0, 420, 180).save(path);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
        if (!ok) ++failures;
    };
    // A call with its caller; its page refused three times, 30 s apart.
    const QList<Script::Step> noticeSteps{
        {4200,
         [&] {
             for (int i = 0; i < Engine::kAttempts; ++i) modem.queueResult("BUSY");
             wiring.live.edit([&](LiveSettings &l) { l.callOut = QStringLiteral("5"); });
             modem.setCallerId(sim::CallerIdFormat::Us, "01632960123", "JANE DOE");
             modem.ring();
         }},
        {2500, [&] { saveNotice("notice-call"); }},
        {0, [&] { QProcess::execute(QStringLiteral("dunstctl"), {QStringLiteral("close-all")}); }},
        {(Engine::kAttempts - 1) * int(Engine::kRetryMs) + 12000, [&] { saveNotice("notice-page-failed"); }},
    };

    Script script;
    script.steps = {
        {600, [&] { save(&splash, "splash"); }},
        // The hand-over comes at 3 s; the clock box fills a second later.
        {4200, [&] { save(main.get(), "main-ready"); }},
        {0, [&] { modem.ring(); }},
        // A line longer than the window: cut before the date, never the time.
        {0,
         [&] {
             wiring.engine.say(
                 Phrase(QStringLiteral("Caller +44 1632 960123 ALEXANDRA-CHRISTINA VON UND ZU BEISPIELHAUSEN, "
                                       "FRONT DESK OF THE NIGHT SHIFT (phone book)"))
                     .padded(2));
         }},
        {2600, [&] { save(main.get(), "main-countdown"); }},
        // The File menu while suspended: Suspend is ticked.
        {0, [&] { wiring.engine.suspend(); }},
        {0,
         [&] {
             QMenu *file = main->menuBar()->actions().first()->menu();
             file->popup(main->mapToGlobal(QPoint(0, main->menuBar()->height())));
         }},
        {400,
         [&] {
             QMenu *file = main->menuBar()->actions().first()->menu();
             save(file, "menu-file");
             file->hide();
             main->menuBar()->actions().last()->menu()->popup(
                 main->mapToGlobal(QPoint(main->menuBar()->actionGeometry(main->menuBar()->actions().last()).left(),
                                          main->menuBar()->height())));
         }},
        {400,
         [&] {
             QMenu *about = main->menuBar()->actions().last()->menu();
             save(about, "menu-about");
             about->hide();
             wiring.engine.enable();
         }},
        {0, [&] { main->findChild<QAction *>(QStringLiteral("mnusetup"))->trigger(); }},
        {700,
         [&] {
             QWidget *dialog = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &setup;
             save(dialog, "settings");
             saveScreen("screen-settings");  // the dialog beside the countdown
         }},
        // Every further page of the dialog, by its page's name.
        {0,
         [&] {
             auto *tabs = setup.findChild<QTabWidget *>(QStringLiteral("tabsetup"));
             for (int page = 1; tabs && page < tabs->count(); ++page) {
                 tabs->setCurrentIndex(page);
                 const QString name = QStringLiteral("settings-") + tabs->currentWidget()->objectName().mid(3);
                 save(&setup, qPrintable(name));
             }
             if (tabs) tabs->setCurrentIndex(0);
             setup.hide();
         }},
        {0,
         [&] {
             // A few lines chosen for copying.
             auto *log = main->findChild<QWidget *>(QStringLiteral("lstlog"));
             log->setFocus();
             for (const Qt::KeyboardModifiers mods :
                  {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
                 QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, mods);
                 QCoreApplication::sendEvent(log, &up);
             }
         }},
        {300, [&] { save(main.get(), "main-selected"); }},
        {0, [&] { main->findChild<QAction *>(QStringLiteral("mnuklaxor"))->trigger(); }},
        {500, [&] { save(&about, "about"); }},
        // Two of the message boxes, the longest texts they hold.
        {0,
         [&] {
             messages.show({texts::notResponding(), texts::title(), Message::Exclamation});
         }},
        {400, [&] { saveBox("message-not-responding"); }},
        {0,
         [&] {
             messages.show({texts::portRefused(), texts::title(), Message::Exclamation});
         }},
        {400, [&] { saveBox("message-port-refused"); }},
        {0, [&] { main->findChild<QAction *>(QStringLiteral("mnuhelp"))->trigger(); }},
        {700, [&] { save(help.window(), "help"); }},
        {0,
         [&] {
             // The settings section of the page in the language shown.
             QUrl url = HelpWindow::contentsUrl();
             url.setFragment(QStringLiteral("settings"));
             help.window()->browser()->setSource(url);
         }},
        {300, [&] { save(help.window(), "help-settings"); }},
    };
    if (trayShots) script.steps += traySteps;
    if (noticeShots) script.steps = noticeSteps;
    script.steps.append({0, [&] { app.exit(failures ? 1 : 0); }});
    splash.show();
    script.go();
    return app.exec();
}
