#pragma once
// The one in-memory record of the settings: what the dialog shows and edits,
// and what the engine reads at every tick.

#include "settings/cyclesettings.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace klaxor {

class SettingsStore;

struct LiveSettings {
    static constexpr std::array<int, 6> kBaudRates{300, 600, 1200, 2400, 4800, 9600};

    // The Transmit list: always "Counter", "Time", "Number", "Caller"; -1
    // selects nothing.
    QStringList transmitEntries{
        QCoreApplication::translate("LiveSettings", "Counter"), QCoreApplication::translate("LiveSettings", "Time"),
        QCoreApplication::translate("LiveSettings", "Number"), QCoreApplication::translate("LiveSettings", "Caller")};
    int transmitIndex = -1;
    QString transmitText() const;
    void selectTransmit(int index);

    // Ports 1 to 4; element 0 unused so indices read as port numbers.
    std::array<bool, 5> portChecked{};
    int port = 0;
    void checkPort(int i);  // exactly one port is chosen

    // The device each port stands for, as the store maps it and the dialog
    // edits it; same indices.
    std::array<QString, 5> devices;
    // The chosen port's; empty, and not set, while no port 1 to 4 is chosen.
    QString device() const;
    void setDevice(const QString &path);

    // In kBaudRates order.
    std::array<bool, 6> baudChecked{};
    QString baudRate;
    void checkBaud(int index);  // exactly one rate is chosen

    QString callOut, pageSeconds, graceMinutes, number, transmitNumber, phoneHangup;
    // The command run on every event ("onevent"); empty for none.
    QString onEvent;
    // Push targets one a line ("push"), and the events pushed ("pushevents").
    QString push, pushEvents;

    // The modem set-up line sent each time the port opens; empty sends nothing.
    QString modemInit;
    int callerId = 0;
    int probe = 600;  // seconds between liveness probes; 0: none
    QString ignoreNumbers, onlyNumbers;
    QString region, phoneBook;
    int notify = 1;
    int autostart = 0;
    int closeToTray = 0;

    // The MQTT broker and how the line shows on it.
    QString mqtt, mqttCa, mqttUser, mqttPassword, mqttPrefix, mqttName, mqttDiscovery;
    int mqttCommands = 0;

    // The SIP line, each as the store's text.
    QString sip, sipUser, sipPassword, sipRegistrar, sipTransport, sipPort, sipPeers, sipDecline, sipKeepAlive, sipCa;
    // Where a page over SIP dials.
    QString sipDial;
    // Calls from the network: the call monitor and its watched numbers, an
    // NCID server and its lines, the NCID feed's address, and whether a call
    // answered elsewhere is left unpaged (and which extensions do not count).
    QString callMonitor, callMonitorNumbers, ncid, ncidLines, ncidServer, answeredIgnore;
    int skipAnswered = 0;
    // The lines pages go out on, the cellular modem and text pages, each as
    // the store's text.
    QString pageLine, fallbackLine, cellular, simPin, smsNumber, smsTemplate, smsParts;

    int pound = 0;
    int phone = 0;
    void setPound(int value);  // at most one of the two is 1
    void setPhone(int value);
};

// Store to record, as the record is created.
LiveSettings createLiveSettings(const SettingsStore &store);
void loadSettings(LiveSettings &live, const SettingsStore &store);
// Record to store, in one replacement of the file; "switch" is never
// written here. False if the store could not be saved.
bool saveSettings(const LiveSettings &live, SettingsStore &store);

// The dialog's record, from its first use until discarded, and the typed
// settings the engine reads, which follow it.
class LiveSettingsHolder {
public:
    explicit LiveSettingsHolder(SettingsStore &store) : store_(store) {}
    const LiveSettings &get();
    // The one way the record changes: the typed settings take what of the
    // change is usable, at once.
    void edit(const std::function<void(LiveSettings &)> &change);
    // Back to the store (a Cancel, a save, a reload): the typed settings too.
    void discard();
    bool loaded() const { return live_.has_value(); }
    SettingsStore &store() { return store_; }
    // Made from the store when first read after its load, save or reload.
    const CycleSettings &settings();

private:
    SettingsStore &store_;
    std::optional<LiveSettings> live_;
    std::optional<CycleSettings> settings_;
};

// The number a numeric text holds, if it holds one: surrounding blanks
// allowed, nothing else (no hex, no infinities).
std::optional<double> numberFrom(const QString &text);
// Like numberFrom, but a missing or unusable value gives the fallback.
double numberOr(const QString &text, double fallback);
// The leading number of a text, as a reader of numbers takes it (0 if none).
double leadingNumber(const QString &text);
// The whole number nearest v, halves to even (2.5 gives 2), held within
// +-9e15; NaN gives 0.
qint64 wholeNumber(double v);

}  // namespace klaxor
