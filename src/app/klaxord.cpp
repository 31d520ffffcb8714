// klaxord: the engine as a service, with no display. What the log and the
// status box would show goes to standard output, a line at a time, for the
// journal.

#include "app/commandline.h"
#include "app/instancelock.h"
#include "app/journal.h"
#include "app/servicenotifier.h"
#include "core/clock.h"
#include "core/lastditch.h"
#include "core/logging.h"
#include "core/messages.h"
#include "core/signalwatcher.h"
#include "core/translations.h"
#include "settings/keys.h"
#include "wiring/wiring.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <csignal>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace klaxor;

namespace {

// Nobody is there to press OK: the text is said and the box counts as closed.
class ServiceMessages final : public Messages {
public:
    explicit ServiceMessages(Journal &journal) : journal_(journal) {}
    void show(const Message &message, std::function<void()> closed) override {
        // The exclamation marks the port's and the modem's problems.
        journal_.say(message.text, message.icon == Message::Exclamation ? Priority::Warning : Priority::Info);
        if (closed) closed();
    }

private:
    Journal &journal_;
};

// The history of a system instance goes to the state folder systemd made for it.
QString historyPath() {
    const QString state = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    return state.isEmpty() ? QString() : QDir(state).filePath(QStringLiteral("history.log"));
}

// The status line, for standard output and for systemd: of each countdown
// the output keeps its first and last texts, systemd only the first.
class StatusOutput {
public:
    StatusOutput(Journal &journal, ServiceNotifier &notifier) : journal_(journal), notifier_(notifier) {}
    void countdownTicked(bool first, bool last) {
        tick_ = true;
        first_ = first;
        last_ = last;
    }
    void statusChanged(const QString &text) {
        const bool tick = std::exchange(tick_, false);
        if (!tick || first_ || last_) journal_.say(text);
        if (!tick || first_) notifier_.status(text);
    }

private:
    Journal &journal_;
    ServiceNotifier &notifier_;
    bool tick_ = false;
    bool first_ = false;
    bool last_ = false;
};

// The store as the service keeps up with it: reloaded on SIGHUP, and when
// the file changes (klaxor saves by writing a new file over the old one, so
// the folder is watched as well as the file).
class StoreReloader {
public:
    StoreReloader(Wiring &wiring, Clock &clock, Journal &journal, ServiceNotifier &notifier)
        : wiring_(wiring), journal_(journal), notifier_(notifier), settle_(clock.createTimer(&watcher_)) {
        settle_->setSingleShot(true);
        // A save is a burst of changes; read it once they have settled.
        QObject::connect(settle_, &Timer::timeout, &watcher_, [this] {
            if (readRegularFile(file()) != seen_) reload(QStringLiteral("changed"));
        });
        const auto changed = [this] {
            watch();
            settle_->start(200);
        };
        QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &watcher_, changed);
        QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_, changed);
        seen_ = readRegularFile(file());
        applied_ = line();
        watch();
    }

    void reload(const QString &why) {
        notifier_.reloading();
        seen_ = readRegularFile(file());
        if (!wiring_.store.reload()) {
            // Tried again at the next change, or the next SIGHUP.
            journal_.say(QCoreApplication::translate("klaxord", "Settings not reloaded (%1): %2; the last good "
                                                                "settings stay in use.")
                             .arg(why, wiring_.store.errorString()),
                         Priority::Error);
        } else {
            // Made again from the store at its next use.
            wiring_.live.discard();
            wiring_.loadEventSettings();
            journal_.say(QCoreApplication::translate("klaxord", "Settings reloaded (%1): %2")
                             .arg(why, wiring_.store.fileName()));
            wiring_.engine.settingsChanged();
            if (line() != applied_) applyLine();
        }
        notifier_.ready(wiring_.engine.status());
    }

private:
    // A changed port, device, baud rate or set-up goes to the modem channel:
    // a held line is hung up first, and the port is opened afresh, so its
    // set-up is sent again.
    void applyLine() {
        const auto apply = [this] {
            Engine &engine = wiring_.engine;
            ModemSource &modem = wiring_.modem;
            const QStringList wanted = line();
            if (!modem.setBaudRate(wanted.at(2)))
                journal_.say(
                    QCoreApplication::translate("klaxord", "The baud rate %1 cannot be used; it stays as it was.")
                        .arg(wanted.at(2)),
                    Priority::Warning);
            if (modem.switchPort(wanted.at(0).toInt(), wanted.at(1))) {
                applied_ = wanted;
                journal_.say(QCoreApplication::translate("klaxord", "Modem line now: %1").arg(engine.portName()));
            } else {
                // Back on the modem that worked, by its device: the store's
                // mapping names the new one now.
                modem.switchPort(applied_.at(0).toInt(), applied_.at(1));
                journal_.say(QCoreApplication::translate("klaxord", "COM%1 (%2) cannot be opened; klaxord stays on %3.")
                                 .arg(wanted.at(0), wanted.at(1), engine.portName()),
                             Priority::Warning);
            }
        };
        if (!wiring_.engine.freeLineForPortChange(apply)) apply();
    }
    QString file() const { return wiring_.store.fileName(); }
    // What the modem was opened and set up with.
    QStringList line() const {
        const SettingsStore &store = wiring_.store;
        const int comm = keys::comm.integerOr(store.read(keys::comm.key()));
        return {QString::number(comm), store.portDevice(comm), store.read(keys::baudrate.key()),
                store.read(keys::init.key()), store.read(keys::callerid.key())};
    }
    void watch() {
        const QString dir = QFileInfo(file()).absolutePath();
        if (!watcher_.directories().contains(dir)) watcher_.addPath(dir);
        if (QFileInfo::exists(file()) && !watcher_.files().contains(file())) watcher_.addPath(file());
    }

    Wiring &wiring_;
    Journal &journal_;
    ServiceNotifier &notifier_;
    QFileSystemWatcher watcher_;
    Timer *settle_;
    std::optional<QByteArray> seen_;
    QStringList applied_;
};

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // A closed standard output (klaxord | head) is an error its writes see, not the end.
    SignalWatcher::ignore(SIGPIPE);
    lastditch::install();
    installTranslations();
    const CommandLine line = parseCommandLine(
        argc, argv,
        QCoreApplication::translate(
            "klaxord", "Klaxor's service: pages on every call through the modem, with no display.\n"
                       "It reads the same settings as klaxor, reloads them on SIGHUP and when they change, "
                       "and ends on SIGTERM."));
    // The traces go to standard error with the warnings (the journal's handler below).
    if (line.debug) enableDebugTraces();

    QCoreApplication::setApplicationName(QStringLiteral("Klaxor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Klaxor"));
    Journal journal;
    journal.handleQtMessages();
    const auto warn = [&journal](const QString &text, Priority priority = Priority::Warning) {
        journal.say(QStringLiteral("klaxord: ") + text, priority, Journal::Stream::Err);
    };
    const QString storePath = line.storePath().isEmpty() ? defaultStorePath() : line.storePath();
    // One Klaxor per store, the desktop program included.
    InstanceLock lock(storePath, InstanceLock::Role::Service);
    if (lock.acquire() == InstanceLock::Result::Busy) {
        // The holder is asked first, as the desktop program does.
        QObject::connect(&lock, &InstanceLock::holderAnswered, &app, [&] {
            warn(QCoreApplication::translate(
                     "klaxord", "another Klaxor is running on this settings store (%1); it stays as it is.")
                     .arg(storePath),
                 Priority::Error);
            QCoreApplication::exit(1);
        });
        QObject::connect(&lock, &InstanceLock::holderUnreachable, &app, [&] {
            warn(QCoreApplication::translate("klaxord",
                                             "another Klaxor holds this settings store (%1) but does not answer.")
                     .arg(storePath),
                 Priority::Error);
            QCoreApplication::exit(1);
        });
        return app.exec();
    }
    // Held, perhaps with a word about it, or no lock to be had: run anyway.
    if (!lock.errorString().isEmpty()) warn(lock.errorString());
    SignalWatcher signalWatcher;
    // Every signal that would end it ends it as SIGTERM does, but SIGHUP, a reload.
    QList<int> endSignals = SignalWatcher::endingByDefault();
    endSignals.removeAll(SIGHUP);
    for (int signo : endSignals + QList<int>{SIGHUP})
        if (!signalWatcher.watch(signo))
            warn(QCoreApplication::translate("klaxord", "cannot watch for signal %1").arg(signo));

    Clock &clock = systemClock();
    ServiceNotifier notifier(clock);
    if (!notifier.watchdogProblem().isEmpty()) warn(notifier.watchdogProblem());
    ServiceMessages messages(journal);
    Wiring wiring(clock, messages, line.storePath(), {}, historyPath());
    wiring.engine.setNumberRequired(true);
    wiring.checkLastRun(lock.tookOver());

    StatusOutput status(journal, notifier);
    // A SIP line that is down is part of the service's status.
    QObject::connect(&wiring.sip, &CallSource::healthChanged, &app, [&wiring, &notifier](CallSource::Health health) {
        notifier.setNote(
            health == CallSource::Health::Down
                ? QCoreApplication::translate("klaxord", "(SIP line down: %1)").arg(wiring.sip.why().shown())
                : QString());
    });
    QObject::connect(
        &wiring.engine, &Engine::logged, &app,
        [&journal](const QString &text, const QString &label, const QString &date, const QString &time,
                   const QString &english) { journal.sayLogLine(text, label, date, time, logPriority(english)); });
    // Said just after its log line, or after the line it has in place of one.
    QObject::connect(&wiring.engine, &Engine::happened, &app,
                     [&journal](const Event &event) { journal.raiseLast(eventPriority(event)); });
    QObject::connect(&wiring.history, &History::failed, &app, [&journal] { journal.raiseLast(Priority::Error); });
    QObject::connect(&wiring.engine, &Engine::warned, &app, [&journal] { journal.raiseLast(Priority::Warning); });
    QObject::connect(&wiring.engine, &Engine::countdownTicked, &app,
                     [&status](bool first, bool last) { status.countdownTicked(first, last); });
    QObject::connect(&wiring.engine, &Engine::statusChanged, &app,
                     [&status](const QString &text) { status.statusChanged(text); });

    journal.say(QCoreApplication::translate("klaxord", "Settings: %1").arg(wiring.store.fileName()));
    journal.say(QCoreApplication::translate("klaxord", "History: %1").arg(wiring.history.path()));
    wiring.engine.runStartup();
    // The first run's save; it goes on without it, on the defaults.
    if (!wiring.store.errorString().isEmpty()) warn(wiring.store.errorString(), Priority::Error);
    // The first run may have written the defaults just now.
    wiring.loadEventSettings();
    StoreReloader reloader(wiring, clock, journal, notifier);
    // SIGTERM ends it the way every program ends: the engine hangs up a held
    // line first; a second signal meanwhile ends it at once.
    QObject::connect(&wiring.engine, &Engine::finished, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &wiring.engine, &Engine::shutDown);
    QObject::connect(&signalWatcher, &SignalWatcher::received, &app, [&](int signo) {
        if (signo == SIGHUP) return reloader.reload(QStringLiteral("SIGHUP"));
        if (wiring.engine.shutDownAsked()) {
            journal.flush();
            lastditch::exitNow(128 + signo);
        }
        signalWatcher.setEndAtOnce(endSignals);
        notifier.stopping();
        wiring.engine.shutDown();
    });

    if (!wiring.engine.hasPagerNumber())
        warn(QCoreApplication::translate(
                 "klaxord", "no pager number set, so no call is paged. Set \"number\" in the [Startup] group of "
                            "%1, or in the Settings of klaxor%2; klaxord reloads it by itself.")
                 .arg(wiring.store.fileName(),
                      line.settingsDir.isEmpty() ? QString() : QStringLiteral(" --settings ") + line.settingsDir));
    // The settings are read and the port has been tried.
    notifier.ready(wiring.engine.status());

    int code = app.exec();
    if (!wiring.engine.shutDownDone()) code = app.exec();
    journal.say(QCoreApplication::translate("klaxord", "Klaxor stopped"));
    journal.flush();
    wiring.stopped();
    // The broker hears "offline" before the program ends.
    wiring.closeOutlets();
    return code;
}
