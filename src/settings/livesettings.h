#pragma once
// The one in-memory record of the settings: what the dialog shows and edits,
// and what the engine reads at every tick.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace klaxor {

class SettingsStore;

struct LiveSettings {
    static constexpr std::array<int, 6> kBaudRates{300, 600, 1200, 2400, 4800, 9600};

    // cmbtransmit: always "Counter", "Time", "Number"; -1 selects nothing.
    QStringList transmitEntries{QStringLiteral("Counter"), QStringLiteral("Time"),
                                QStringLiteral("Number")};
    int transmitIndex = -1;
    QString transmitText() const;
    void selectTransmit(int index);

    // ComPort(1..4); element 0 unused so indices read as in the dialog.
    std::array<bool, 5> comPort{};
    int selport = 0;
    void checkComPort(int i);  // rule 1

    // Baud3 .. Baud96, in kBaudRates order.
    std::array<bool, 6> baud{};
    QString selbaud;
    void checkBaud(int index);  // rule 2

    QString txtcallout, txtpage, txtgrace, txtnumber, txtresp, txtphhangup;

    int chkpound = 0;
    int chkphone = 0;
    void setPound(int value);  // rule 3: at most one of the two is 1
    void setPhone(int value);
};

// Store to record, as the record is created.
LiveSettings createLiveSettings(const SettingsStore &store);
void loadsettings(LiveSettings &live, const SettingsStore &store);
// Record to store; "switch" is never written here.
void editsettings(const LiveSettings &live, SettingsStore &store);

// Get and discard: the record exists from its first use until discarded.
class LiveSettingsHolder {
public:
    explicit LiveSettingsHolder(SettingsStore &store) : store_(store) {}
    LiveSettings &get();
    void discard() { live_.reset(); }
    bool loaded() const { return live_.has_value(); }
    SettingsStore &store() { return store_; }

private:
    SettingsStore &store_;
    std::optional<LiveSettings> live_;
};

// The number a numeric text holds, if it holds one: surrounding blanks
// allowed, nothing else (no hex, no infinities).
std::optional<double> numberFrom(const QString &text);
// Like numberFrom, but a missing or unusable value gives the fallback.
double numberOr(const QString &text, double fallback);
// The leading number of a text, as a reader of numbers takes it (0 if none).
double leadingNumber(const QString &text);

}  // namespace klaxor
