// klaxord: the engine as a service, with no display. What the log and the
// status box would show goes to standard output, a line at a time, for the
// journal.

#include "app/commandline.h"
#include "core/clock.h"
#include "core/messages.h"
#include "core/signalwatcher.h"
#include "engine/instancelock.h"
#include "engine/wiring.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace klaxor;

namespace {

void say(const QString &text) {
    // Line-buffered: one write per line, so the journal never splits one.
    std::fprintf(stdout, "%s\n", qPrintable(text));
}

void warn(const QString &text) { std::fprintf(stderr, "klaxord: %s\n", qPrintable(text)); }

// Nobody is there to press OK: the text is said and the box counts as closed.
class ServiceMessages final : public Messages {
public:
    void show(const Message &message, std::function<void()> closed) override {
        say(message.text);
        if (closed) closed();
    }
};

// The history of a system instance goes to the state folder systemd made for it.
QString historyPath() {
    const QString state = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    return state.isEmpty() ? QString() : QDir(state).filePath(QStringLiteral("history.log"));
}

// Keeps the countdowns to their first and last texts.
class StatusFilter {
public:
    void countdownTicked(bool first, bool last) {
        tick_ = true;
        keep_ = first || last;
    }
    void statusChanged(const QString &text) {
        const bool keep = !tick_ || keep_;
        tick_ = false;
        if (keep) say(text);
    }

private:
    bool tick_ = false;
    bool keep_ = false;
};

// The store as the service keeps up with it: reloaded on SIGHUP, and when
// the file changes (klaxor saves by writing a new file over the old one, so
// the folder is watched as well as the file).
class StoreReloader {
public:
    StoreReloader(Wiring &wiring, Clock &clock) : wiring_(wiring), settle_(clock.createTimer(&watcher_)) {
        settle_->setSingleShot(true);
        // A save is a burst of changes; read it once they have settled.
        QObject::connect(settle_, &Timer::timeout, &watcher_, [this] {
            if (contents() != seen_) reload(QStringLiteral("changed"));
        });
        const auto changed = [this] {
            watch();
            settle_->start(200);
        };
        QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &watcher_, changed);
        QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_, changed);
        seen_ = contents();
        watch();
    }

    void reload(const QString &why) {
        seen_ = contents();
        wiring_.store.reload();
        // Made again from the store at its next use.
        wiring_.live.discard();
        wiring_.loadEventSettings();
        say(QCoreApplication::translate("klaxord", "Settings reloaded (%1): %2").arg(why, wiring_.store.fileName()));
        wiring_.engine.settingsChanged();
    }

private:
    QString file() const { return wiring_.store.fileName(); }
    QByteArray contents() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void watch() {
        const QString dir = QFileInfo(file()).absolutePath();
        if (!watcher_.directories().contains(dir)) watcher_.addPath(dir);
        if (QFileInfo::exists(file()) && !watcher_.files().contains(file())) watcher_.addPath(file());
    }

    Wiring &wiring_;
    QFileSystemWatcher watcher_;
    Timer *settle_;
    QByteArray seen_;
};

}  // namespace

int main(int argc, char *argv[]) {
    const CommandLine line = parseCommandLine(
        argc, argv,
        QCoreApplication::translate(
            "klaxord", "Klaxor's service: pages on every call through the modem, with no display.\n"
                       "It reads the same settings as klaxor, reloads them on SIGHUP and when they change, "
                       "and ends on SIGTERM."));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Klaxor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Klaxor"));
    const QString storePath = line.storePath().isEmpty() ? defaultStorePath() : line.storePath();
    // One Klaxor per store, the desktop program included.
    InstanceLock lock(storePath, InstanceLock::Role::Service);
    if (lock.acquire() == InstanceLock::Result::Busy) {
        warn(QCoreApplication::translate("klaxord",
                                         "another Klaxor is running on this settings store (%1); it stays as it is.")
                 .arg(storePath));
        return 1;
    }
    // Held, perhaps with a word about it, or no lock to be had: run anyway.
    if (!lock.errorString().isEmpty()) warn(lock.errorString());
    SignalWatcher signalWatcher;
    const QList<int> endSignals{SIGTERM, SIGINT};
    for (int signo : endSignals + QList<int>{SIGHUP})
        if (!signalWatcher.watch(signo))
            warn(QCoreApplication::translate("klaxord", "cannot watch for signal %1").arg(signo));

    Clock &clock = systemClock();
    ServiceMessages messages;
    Wiring wiring(clock, messages, line.storePath(), {}, historyPath());
    wiring.engine.setNumberRequired(true);

    StatusFilter status;
    QObject::connect(&wiring.engine, &Engine::logged, &app, [](const QString &text) { say(text.simplified()); });
    QObject::connect(&wiring.engine, &Engine::countdownTicked, &app,
                     [&status](bool first, bool last) { status.countdownTicked(first, last); });
    QObject::connect(&wiring.engine, &Engine::statusChanged, &app,
                     [&status](const QString &text) { status.statusChanged(text); });

    say(QCoreApplication::translate("klaxord", "Settings: %1").arg(wiring.store.fileName()));
    say(QCoreApplication::translate("klaxord", "History: %1").arg(wiring.history.path()));
    wiring.engine.runStartup();
    // The first run may have written the defaults just now.
    wiring.loadEventSettings();
    StoreReloader reloader(wiring, clock);
    // SIGTERM ends it the way every program ends: the engine hangs up a held
    // line first; a second signal meanwhile ends it at once.
    QObject::connect(&wiring.engine, &Engine::finished, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &wiring.engine, &Engine::shutDown);
    QObject::connect(&signalWatcher, &SignalWatcher::received, &app, [&](int signo) {
        if (signo == SIGHUP) return reloader.reload(QStringLiteral("SIGHUP"));
        if (wiring.engine.shutDownAsked()) ::_exit(128 + signo);
        signalWatcher.setEndAtOnce(endSignals);
        wiring.engine.shutDown();
    });

    if (!wiring.engine.hasPagerNumber())
        warn(QCoreApplication::translate(
                 "klaxord", "no pager number set, so no call is paged. Set \"number\" in the [Startup] group of "
                            "%1, or in the Settings of klaxor%2; klaxord reloads it by itself.")
                 .arg(wiring.store.fileName(),
                      line.settingsDir.isEmpty() ? QString() : QStringLiteral(" --settings ") + line.settingsDir));

    int code = app.exec();
    if (!wiring.engine.shutDownDone()) code = app.exec();
    say(QCoreApplication::translate("klaxord", "Klaxor stopped"));
    wiring.stopped();
    return code;
}
