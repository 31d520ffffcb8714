#pragma once
// The program's parts joined as every program and test uses them: the
// store, the live settings record, the modem port and its channel, the
// engine, and what listens to the engine's events: the history file, the
// event command and push, and the announcer of incoming calls.

#include "engine/callannouncer.h"
#include "engine/engine.h"
#include "engine/phonebook.h"
#include "events/eventcommand.h"
#include "events/history.h"
#include "events/mqttoutlet.h"
#include "events/push.h"
#include "lines/fallback/fallbackpageline.h"
#include "lines/modem/cellularline.h"
#include "lines/modem/cellularvoiceline.h"
#include "lines/modem/modemlineswitch.h"
#include "lines/modem/modempageline.h"
#include "lines/modem/modemrecovery.h"
#include "lines/modem/modemsource.h"
#include "lines/sip/sipsource.h"
#include "lines/sms/smspageline.h"
#include "modem/modemchannel.h"
#include "modem/modemport.h"
#include "settings/livesettings.h"
#include "settings/store.h"
#include "wiring/wiringnetwork.h"
#include "wiring/wiringsippage.h"

#include <QHash>
#include <functional>
#include <map>
#include <memory>

namespace klaxor {

class Clock;
class Messages;

class Wiring {
public:
    // storePath empty: the user's store. devicePath, when given, maps port
    // numbers to devices in place of the store's mapping (tests, fuzzers).
    // historyPath empty: the history that belongs to the store
    // (History::pathFor its folder; for the user's store, the state folder).
    Wiring(Clock &clock, Messages &messages, const QString &storePath = {}, std::function<QString(int)> devicePath = {},
           const QString &historyPath = {});
    Wiring(const Wiring &) = delete;
    Wiring &operator=(const Wiring &) = delete;

    // Takes "history" from the store again (and the SIM's PIN, for the
    // modem's cellular side); the command and push come from the live
    // record at each event, as the dialog edits it.
    void loadEventSettings();
    // Before the start-up: a last run that did not end cleanly (its
    // instance lock was left behind, or its history ends in no "stopped")
    // may have left the line off-hook, so the hang-up is the first thing
    // the port is sent.
    void checkLastRun(bool lockLeftBehind);
    // The last event, at exit: what the outlets dropped or leave undone
    // said, the event into the history, and the command started without
    // waiting for it.
    void stopped();
    // The modem's recovery with these in place of the real reset, power
    // cycle and device folders (tests).
    void useRecovery(std::unique_ptr<UsbResetter> resetter, PowerCycler *cycler, SerialFolders folders);
    // Tells the broker the line is offline and runs the loop until it has
    // heard (awaited a moment), for the end of a program.
    void closeOutlets();

private:
    std::function<QString(int)> devicePath_;

public:
    SettingsStore store;
    LiveSettingsHolder live{store};
    ModemPort port{[this](int n) { return devicePath_ ? devicePath_(n) : store.portDevice(n); }};
    // The one owner of the port from here on.
    ModemChannel channel;
    // The modem's cellular side: set-up, SIM, network and signal.
    CellularLine cellular;
    // The modem as the line pages go out on, and as the source of calls;
    // the settings dialog switches its port through it.
    ModemPageLine pageLine{channel};
    ModemSource modem;
    // The names of callers, read on a worker thread.
    PhoneBook phoneBook;
    // A cellular modem's page line, the modem's line as its set-up found the
    // modem, and text pages; pageline and fallbackline choose among them.
    CellularVoiceLine cellularVoice{channel, cellular};
    ModemLineSwitch modemLine{pageLine, cellularVoice, [this] { return cellular.cellular(); }};
    SmsPageLine sms;
    Engine engine;
    History history;
    EventCommand command;
    Push push;
    CallAnnouncer announcer;
    MqttOutlet mqtt;
    // The call monitor, the NCID client and the NCID feed, as set.
    NetworkCalls network;
    // The SIP line, while "sip" sets one; a call source of the engine's.
    SipSource sip;
    // Pages over SIP, while "pageline" is "sip": then the engine's page line.
    SipPaging sipPaging;
    // A silent modem's USB reset and power cycle.
    std::unique_ptr<ModemRecovery> recovery;

private:
    // pageline and fallbackline, as saved: the engine's line from the next page on.
    void choosePageLine();
    PageLine *lineOf(LineKind kind);
    // Each pair of lines once, kept while the program runs: the engine may
    // still be told of the last one's page.
    std::map<std::pair<PageLine *, PageLine *>, std::unique_ptr<FallbackPageLine>> fallbacks_;
    PageLine *chosen_ = nullptr;
    bool choiceWaits_ = false;  // a new choice waits for the page on the line
    void record(const Event &event);
    QString eventCommand();
    void loadMqttSettings();
    void loadRecoverySettings();
    void updateMqttState();
    void mqttCommand(const QString &name);

    QString settingsDir_;
    QString lastCaller_;
    QString lastName_;
    QString lastPageTime_;
    QString lastPageResult_;
    // "push" and "pushevents" as the record or the store has them now.
    void takePushSettings();
    // Once, at the start: a store with a secret that others may read.
    void warnIfExposed();
    // Numbers in the store that cannot be used, once for each value.
    void sayUnusableNumbers();
    QHash<QString, QString> toldUnusable_;
    // Starts the commands of the events of the turn that has ended.
    void runCommands();

    Clock &clock_;
    bool keepHistory_ = true;
    bool engineStarted_ = false;
    bool storeChecked_ = false;
    // Events whose command starts once the turn's other outlets are done.
    QList<Event> commandsDue_;
};

}  // namespace klaxor
