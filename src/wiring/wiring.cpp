#include "wiring.h"

#include "core/logging.h"
#include "core/said.h"
#include "settings/keys.h"
#include "settings/secrets.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <utility>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

QString historyFor(const QString &storePath, const QString &historyPath) {
    if (!historyPath.isEmpty()) return historyPath;
    return History::pathFor(storePath.isEmpty() ? QString() : QFileInfo(storePath).absolutePath());
}

// A line's health as the MQTT state names it.
QString healthName(CallSource::Health health) {
    switch (health) {
    case CallSource::Health::Off: return QStringLiteral("off");
    case CallSource::Health::Starting: return QStringLiteral("starting");
    case CallSource::Health::Up: return QStringLiteral("up");
    case CallSource::Health::Down: return QStringLiteral("down");
    case CallSource::Health::Silent: return QStringLiteral("silent");
    case CallSource::Health::Lost: return QStringLiteral("down");
    }
    return {};
}

}  // namespace

Wiring::Wiring(Clock &clock, Messages &messages, const QString &storePath, std::function<QString(int)> devicePath,
               const QString &historyPath)
    : devicePath_(std::move(devicePath)), store(storePath), channel(clock, port),
      cellular(clock, channel, [this] { return LineChoice::fromStore(store); }),
      modem(clock, channel, pageLine, store, live, messages), phoneBook(clock),
      sms(clock, channel, cellular,
          [this] {
              const LineChoice c = LineChoice::fromStore(store);
              return SmsPageLine::Settings{c.smsNumber, c.smsTemplate, c.smsParts};
          }),
      engine(clock, store, live, messages, phoneBook), history(historyFor(storePath, historyPath)), command(clock),
      push(clock), announcer(clock, engine), mqtt(clock), network(clock, engine, store), sip(clock),
      sipPaging(clock, store), settingsDir_(storePath.isEmpty() ? QString() : QFileInfo(storePath).absolutePath()),
      clock_(clock) {
    engine.addCallSource(&modem);
    QObject::connect(&sipPaging, &SipPaging::told, &engine, [this](const Phrase &text) { engine.say(text.padded(2)); });
    choosePageLine();
    engine.addCallSource(&sip);
    QObject::connect(&engine, &Engine::linesChanged, &mqtt, [this] { updateMqttState(); });
    QObject::connect(&mqtt, &MqttOutlet::logLine, &engine, [this](const Phrase &text) { engine.say(text.padded(2)); });
    QObject::connect(&cellular, &CellularLine::told, &engine,
                     [this](const Phrase &label, const QString &word) { engine.say(label, {word}); });
    QObject::connect(&cellular, &CellularLine::healthChanged, &mqtt, [this] { updateMqttState(); });
    QObject::connect(&mqtt, &MqttOutlet::commanded, &engine, [this](const QString &c) { mqttCommand(c); });
    QObject::connect(&engine, &Engine::stateChanged, &mqtt, [this] { updateMqttState(); });
    QObject::connect(&engine, &Engine::stateChanged, &engine, [this] {
        if (choiceWaits_) choosePageLine();
    });
    QObject::connect(&engine, &Engine::phaseChanged, &mqtt, [this] { updateMqttState(); });
    QObject::connect(&engine, &Engine::listeningChanged, &mqtt, [this] { updateMqttState(); });
    QObject::connect(&engine, &Engine::suspendedChanged, &mqtt, [this] { updateMqttState(); });
    QObject::connect(&engine, &Engine::happened, &mqtt, [this](const Event &event) {
        // The broker is first tried once the engine has started: what MQTT
        // says then reaches a log that has its listeners (the desktop's
        // window comes after its splash), and "started" waits for it.
        if (event.word == u"started" && !engineStarted_) {
            engineStarted_ = true;
            loadMqttSettings();
        }
        if (!event.caller.isEmpty() || !event.name.isEmpty()) {
            lastCaller_ = event.caller;
            lastName_ = event.name;
        }
        if (event.word == u"paged" || event.word == u"page-failed" || event.word == u"gave-up" ||
            event.word == u"not-paged") {
            lastPageTime_ = isoTime(event.time);
            lastPageResult_ = event.word;
        }
        mqtt.publishEvent(event);
        updateMqttState();
    });
    useRecovery(nullptr, nullptr, {});
    loadEventSettings();
    // The default store's history once lay beside it, where XDG keeps no state.
    if (storePath.isEmpty() && historyPath.isEmpty())
        history.setFormerFolder(QFileInfo(defaultStorePath()).absolutePath());
    QObject::connect(&history, &History::noted, &engine, [this](const Phrase &text) { engine.say(text.padded(2)); });
    QObject::connect(&engine, &Engine::happened, &history, [this](const Event &event) {
        record(event);
        if (event.word == u"started") {
            warnIfExposed();
            sayUnusableNumbers();
            network.load();
            sip.load(store);
            sipPaging.load();
            choosePageLine();  // what it cannot take is said now that the log has its readers
        }
        network.heard(event);
        if (const QString onEvent = eventCommand(); onEvent != command.command()) command.setCommand(onEvent);
        takePushSettings();
        if (push.active()) push.send(event, engine.portName().source());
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
    QObject::connect(&command, &EventCommand::logLine, &engine,
                     [this](const Phrase &text) { engine.say(text.padded(2), {kCommandWord.toString()}); });
    QObject::connect(&push, &Push::pushed, &history, [this](const Event &line) { record(line); });
    // The log only: the history has each push's line already.
    QObject::connect(&push, &Push::logLine, &engine, [this](const Phrase &text) { engine.say(text.padded(2)); });
    QObject::connect(&push, &Push::warning, &engine, [this](const Phrase &text) { engine.warn(text.padded(2)); });
    QObject::connect(&mqtt, &MqttOutlet::warning, &engine, [this](const Phrase &text) { engine.warn(text.padded(2)); });
    QObject::connect(&history, &History::failed, &engine, [this](const Phrase &why) {
        qCCritical(lcEvents, "%s", qUtf8Printable(why.source()));
        engine.say(why.padded(2));
    });
    QObject::connect(&history, &History::recovered, &engine, [this](const Phrase &text) {
        qCInfo(lcEvents, "%s", qUtf8Printable(text.source()));
        engine.say(text.padded(2));
    });
}

void Wiring::useRecovery(std::unique_ptr<UsbResetter> resetter, PowerCycler *cycler, SerialFolders folders) {
    recovery.reset();
    recovery = std::make_unique<ModemRecovery>(clock_, channel, modem.probe(), std::move(resetter), cycler,
                                               std::move(folders));
    pageLine.followRecovery(&recovery->ladder());
    QObject::connect(recovery.get(), &ModemRecovery::logLine, &engine,
                     [this](const Phrase &text, const QString &word) { engine.say(text, {word}); });
    loadRecoverySettings();
}

void Wiring::loadRecoverySettings() {
    if (!recovery) return;
    recovery->configure(keys::recoveryminutes.integerOr(store.read(keys::recoveryminutes.key())),
                        store.read(keys::powercycle.key()));
}

void Wiring::loadEventSettings() {
    keepHistory_ = keys::history.integerOr(store.read(keys::history.key())) != 0;
    loadRecoverySettings();
    // Before the start the log has no reader yet: said with "started".
    if (storeChecked_) {
        sayUnusableNumbers();
        network.load();
        sip.load(store);
        sipPaging.load();
    }
    if (engineStarted_) loadMqttSettings();
    // Another SIM PIN, or cellular switched on, sets the modem up again.
    cellular.settingsSaved();
    choosePageLine();
}

PageLine *Wiring::lineOf(LineKind kind) {
    switch (kind) {
    case LineKind::Modem: return &modemLine;
    case LineKind::Sms: return &sms;
    case LineKind::Sip: return sipPaging.line();
    }
    return nullptr;
}

void Wiring::choosePageLine() {
    const LineChoice choice = LineChoice::fromStore(store);
    PageLine *first = lineOf(choice.pageLine);
    PageLine *second = choice.fallbackLine ? lineOf(*choice.fallbackLine) : nullptr;
    // Only a SIP page line not made yet (before the start) is missing.
    if (!first) first = &modemLine;
    if (second == first) second = nullptr;
    PageLine *line = first;
    if (second) {
        auto &made = fallbacks_[{first, second}];
        if (!made) made = std::make_unique<FallbackPageLine>(*first, *second, Engine::kAttempts);
        line = made.get();
    }
    if (line == chosen_) return;
    // A page or a test on the line keeps it: the new one takes the next.
    const Engine::State state = engine.state();
    if (chosen_ && (state == Engine::State::Paging || state == Engine::State::RetryWait || engine.holdsLine())) {
        choiceWaits_ = true;
        return;
    }
    choiceWaits_ = false;
    chosen_ = line;
    engine.setPageLine(line);
}

void Wiring::loadMqttSettings() {
    const auto read = [this](const StoreKey &key) {
        const QString value = store.read(key.key()).trimmed();
        return value.isEmpty() ? key.defaultValue() : value;
    };
    MqttOutlet::Config config;
    config.url = read(keys::mqtt);
    config.caFile = read(keys::mqttca);
    config.user = read(keys::mqttuser);
    config.password = store.read(keys::mqttpassword.key());
    config.prefix = read(keys::mqttprefix);
    const QString name = read(keys::mqttname);
    config.name = name.isEmpty() ? MqttOutlet::defaultName(settingsDir_) : MqttOutlet::cleanName(name);
    config.discovery = read(keys::mqttdiscovery);
    if (config.discovery != u"components" && config.discovery != u"off") config.discovery = QStringLiteral("device");
    config.commands = keys::mqttcommands.integerOr(store.read(keys::mqttcommands.key())) != 0;
    config.sip = !read(keys::sip).isEmpty();
    // "auto" is not known yet when discovery goes out: only a modem said to be cellular.
    config.cellular = read(keys::cellular) == u"1";
    mqtt.configure(config);
    updateMqttState();
}

void Wiring::updateMqttState() {
    // Built at every change of phase and every event: not while MQTT is off.
    if (!mqtt.isOn()) return;
    QJsonObject state{{QStringLiteral("phase"), Engine::stateName(engine.state())},
                      {QStringLiteral("listening"), engine.isListening()},
                      {QStringLiteral("suspended"), engine.isSuspended()},
                      {QStringLiteral("caller"), lastCaller_},
                      {QStringLiteral("name"), lastName_},
                      {QStringLiteral("last_page_time"), lastPageTime_},
                      {QStringLiteral("last_page_result"), lastPageResult_}};
    const Engine::State s = engine.state();
    // A cellular modem's network and signal, as the tooltip shows them.
    if (const QString networkWord = cellular.networkWord(); !networkWord.isEmpty()) {
        state.insert(QStringLiteral("network"), networkWord);
        if (cellular.health() && cellular.health()->signal.known())
            state.insert(QStringLiteral("signal_dbm"), cellular.health()->signal.dBm());
    }
    if (const qint64 left = engine.secondsLeft();
        left >= 0 && (s == Engine::State::CountingDown || s == Engine::State::Grace))
        state.insert(QStringLiteral("countdown_ends"), isoTime(clock_.now().addSecs(left)));
    // Each line that is set, by its kind: "sip", "sip_reason"; a line down
    // beside one that hears is said here, not by "listening".
    for (const CallSource *line : engine.lines()) {
        const CallSource::Health health = line->health();
        if (health == CallSource::Health::Off) continue;
        state.insert(line->kind(), healthName(health));
        if (health != CallSource::Health::Up) state.insert(line->kind() + u"_reason"_s, line->why().source());
    }
    mqtt.setState(state);
}

void Wiring::mqttCommand(const QString &name) {
    // The history takes the English of each.
    const auto say = [this](const Phrase &text, const QString &word = {}) { engine.say(text.padded(2), {word}); };
    if (name == u"test") {
        if (const Phrase why = engine.testRefusal(); !why.isEmpty()) {
            say(klaxor::said(Said::MqttTestRefused).arg(why), QStringLiteral("test-failed"));
            return;
        }
        say(klaxor::said(Said::MqttTest));
        engine.test();
    } else if (name == u"suspend") {
        say(klaxor::said(Said::MqttSuspend));
        engine.suspend();
    } else if (name == u"enable") {
        say(klaxor::said(Said::MqttEnable));
        engine.enable();
    } else if (name == u"skip") {
        say(klaxor::said(Said::MqttSkip));
        engine.skip();
    }
}

void Wiring::runCommands() {
    for (const Event &event : std::exchange(commandsDue_, {})) command.run(event);
}

void Wiring::closeOutlets() {
    bool closed = false;
    const QMetaObject::Connection done =
        QObject::connect(&mqtt, &MqttOutlet::closed, QCoreApplication::instance(), [&closed] {
            closed = true;
            QCoreApplication::exit(0);
        });
    mqtt.close();
    if (!closed) QCoreApplication::exec();
    QObject::disconnect(done);
}

void Wiring::checkLastRun(bool lockLeftBehind) {
    // The last line's word, from the file's end: "TIME WORD TEXT".
    QByteArray word;
    QFile file(history.path());
    if (file.open(QIODevice::ReadOnly)) {
        constexpr qint64 kTail = 4096;
        file.seek(qMax<qint64>(0, file.size() - kTail));
        const QList<QByteArray> lines = file.read(kTail).trimmed().split('\n');
        word = lines.last().split(' ').value(1);
    }
    // An empty history is a first run, or one kept elsewhere.
    const bool unclean = lockLeftBehind || (!word.isEmpty() && word != "stopped");
    if (unclean) channel.oweHangUp();
}

void Wiring::stopped() {
    network.stop();
    sip.stop();
    sipPaging.stop();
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
    engine.say(warning + QStringLiteral("  "));
}

namespace {

// A value from the file as one short log line shows it: control
// characters written out, and a long one cut.
QString shownValue(const QString &value) {
    constexpr qsizetype kMost = 40;
    QString out;
    for (qsizetype i = 0; i < value.size() && i < kMost; ++i) {
        const QChar c = value.at(i);
        out += c.category() == QChar::Other_Control ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                                    : QString(c);
    }
    return value.size() > kMost ? out + QStringLiteral("...") : out;
}

}  // namespace

void Wiring::sayUnusableNumbers() {
    for (const StoreKey &key : kAllKeys) {
        if (key.kind != StoreKey::Number && key.kind != StoreKey::Integer) continue;
        const QString value = store.contains(key.key()) ? store.read(key.key()) : QString();
        const QString note = store.contains(key.key()) ? misread(key, value) : QString();
        if (note.isEmpty()) {
            toldUnusable_.remove(key.key());
            continue;
        }
        // Once for each value, at the start or the reload that brought it.
        if (const auto told = toldUnusable_.constFind(key.key()); told != toldUnusable_.cend() && *told == value)
            continue;
        toldUnusable_.insert(key.key(), value);
        const Phrase text = said(Said::SettingNotUsed).arg(key.key(), shownValue(value), note);
        qCWarning(lcSettings, "%s", qUtf8Printable(text.source()));
        engine.say(text.padded(2));
    }
}

void Wiring::record(const Event &event) {
    if (keepHistory_) history.append(event);
}

}  // namespace klaxor
