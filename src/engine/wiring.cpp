#include "wiring.h"

#include "core/logging.h"
#include "core/said.h"
#include "settings/keys.h"
#include "settings/secrets.h"

#include <QFileInfo>

#include <utility>

namespace klaxor {

namespace {

QString historyFor(const QString &storePath, const QString &historyPath) {
    if (!historyPath.isEmpty()) return historyPath;
    return History::pathFor(storePath.isEmpty() ? QString() : QFileInfo(storePath).absolutePath());
}

}  // namespace

Wiring::Wiring(Clock &clock, Messages &messages, const QString &storePath, std::function<QString(int)> devicePath,
               const QString &historyPath)
    : devicePath_(std::move(devicePath)), store(storePath), channel(clock, port),
      engine(clock, channel, store, live, messages), history(historyFor(storePath, historyPath)), command(clock),
      push(clock), announcer(clock, engine), clock_(clock) {
    loadEventSettings();
    // The default store's history once lay beside it, where XDG keeps no state.
    if (storePath.isEmpty() && historyPath.isEmpty())
        history.setFormerFolder(QFileInfo(defaultStorePath()).absolutePath());
    QObject::connect(&history, &History::noted, &engine,
                     [this](const QString &text) { engine.appendLog(text + QStringLiteral("  ")); });
    QObject::connect(&engine, &Engine::happened, &history, [this](const Event &event) {
        record(event);
        if (event.word == u"started") warnIfExposed();
        if (const QString onEvent = eventCommand(); onEvent != command.command()) command.setCommand(onEvent);
        takePushSettings();
        if (push.active()) push.send(event, engine.portName());
        // Starting a process holds the loop until the child has run exec, a
        // millisecond or more: the history, push, notifications and the
        // modem's next lines of this turn go first.
        if (!command.command().isEmpty()) {
            if (commandsDue_.isEmpty())
                QMetaObject::invokeMethod(
                    &command, [this] { runCommands(); }, Qt::QueuedConnection);
            commandsDue_.append(event);
        }
    });
    QObject::connect(&command, &EventCommand::output, &history, [this](const Event &line) { record(line); });
    // Said in the log and the history, never to the command itself.
    QObject::connect(&command, &EventCommand::logLine, &engine, [this](const QString &text) {
        engine.appendLog(text + QStringLiteral("  "), {kCommandWord.toString()});
    });
    QObject::connect(&push, &Push::pushed, &history, [this](const Event &line) { record(line); });
    // The log only: the history has each push's line already.
    QObject::connect(&push, &Push::logLine, &engine,
                     [this](const QString &text) { engine.appendLog(text + QStringLiteral("  ")); });
    QObject::connect(&history, &History::failed, &engine, [this](const QString &why) {
        qCCritical(lcEvents, "%s", qUtf8Printable(why));
        engine.appendLog(why + QStringLiteral("  "));
    });
}

void Wiring::loadEventSettings() { keepHistory_ = keys::history.integerOr(store.read(keys::history.key())) != 0; }

void Wiring::runCommands() {
    for (const Event &event : std::exchange(commandsDue_, {})) command.run(event);
}

void Wiring::stopped() {
    runCommands();
    command.finish();
    push.finish();
    const Event event{QStringLiteral("stopped"), clock_.now(), QStringLiteral("Klaxor stopped")};
    record(event);
    command.setCommand(eventCommand());
    command.runDetached(event);
}

QString Wiring::eventCommand() {
    // The record is what the settings dialog edits; it is not loaded here
    // before its first use, which would take the store too early.
    return (live.loaded() ? live.get().onEvent : store.read(keys::onevent.key())).trimmed();
}

void Wiring::takePushSettings() {
    // Read only once the record is loaded, as the command is.
    if (live.loaded()) {
        push.setTargets(live.get().push);
        push.setEvents(live.get().pushEvents);
    } else {
        push.setTargets(store.read(keys::push.key()));
        push.setEvents(store.contains(keys::pushevents.key()) ? store.read(keys::pushevents.key())
                                                              : keys::pushevents.defaultValue());
    }
}

void Wiring::warnIfExposed() {
    if (storeChecked_) return;
    storeChecked_ = true;
    if (!secrets::exposed(store)) return;
    const QString warning = said(Said::StoreExposed).arg(store.fileName());
    qCWarning(lcSettings, "%s", qUtf8Printable(warning));
    engine.appendLog(warning + QStringLiteral("  "));
}

void Wiring::record(const Event &event) {
    if (keepHistory_) history.append(event);
}

}  // namespace klaxor
