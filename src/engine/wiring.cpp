#include "wiring.h"

#include "core/logging.h"
#include "settings/keys.h"

#include <QFileInfo>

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
      announcer(clock, engine), clock_(clock) {
    loadEventSettings();
    // The default store's history once lay beside it, where XDG keeps no state.
    if (storePath.isEmpty() && historyPath.isEmpty())
        history.setFormerFolder(QFileInfo(defaultStorePath()).absolutePath());
    QObject::connect(&history, &History::noted, &engine,
                     [this](const Phrase &text) { engine.appendLog(text.padded(2)); });
    QObject::connect(&engine, &Engine::happened, &history, [this](const Event &event) {
        record(event);
        if (const QString onEvent = eventCommand(); onEvent != command.command()) command.setCommand(onEvent);
        command.run(event);
    });
    QObject::connect(&command, &EventCommand::output, &history, [this](const Event &line) { record(line); });
    // Said in the log and the history, never to the command itself.
    QObject::connect(&command, &EventCommand::logLine, &engine,
                     [this](const Phrase &text) { engine.appendLog(text.padded(2), {kCommandWord.toString()}); });
    QObject::connect(&history, &History::failed, &engine, [this](const Phrase &why) {
        qCCritical(lcEvents, "%s", qUtf8Printable(why.source()));
        engine.appendLog(why.padded(2));
    });
}

void Wiring::loadEventSettings() { keepHistory_ = keys::history.integerOr(store.read(keys::history.key())) != 0; }

void Wiring::stopped() {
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

void Wiring::record(const Event &event) {
    if (keepHistory_) history.append(event);
}

}  // namespace klaxor
