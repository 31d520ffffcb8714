#pragma once
// The modem line's cellular side: each time the port opens, whether the
// modem is cellular (as the "cellular" key says, or as it answers), its SIM
// and its reports set up once; then the network and the signal as the
// line's health, asked while the line is idle. It says what it found; what
// a call is stays the engine's, which hears +CRING and +CLIP as the channel
// judges them.

#include "core/clock.h"
#include "core/said.h"
#include "modem/cellularscript.h"
#include "settings/linechoice.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace klaxor {

class CellularLine : public QObject {
    Q_OBJECT
public:
    // Between two looks at the network and the signal.
    static constexpr qint64 kHealthMs = 60'000;
    // A look put off for a busy line is tried again this soon.
    static constexpr qint64 kBusyRetryMs = 5'000;

    enum class State {
        Off,      // "cellular" is 0, or the port is not open
        Finding,  // the set-up runs
        Plain,    // no SIM answered: a landline modem
        Trouble,  // cellular, but its SIM is not usable (no PIN, a wrong one, locked, none)
        Ready,    // cellular and its SIM ready
    };

    CellularLine(Clock &clock, ModemChannel &channel, std::function<LineChoice()> choice, QObject *parent = nullptr);
    ~CellularLine() override;

    CellularScript &script() { return script_; }
    State state() const { return state_; }
    bool cellular() const { return state_ == State::Trouble || state_ == State::Ready; }
    const CellularModem &modem() const { return script_.modem(); }
    // The last look at the network; none until one answered.
    const std::optional<CellularHealth> &health() const { return health_; }
    // For the tooltip: "Network: home, signal 3/4 (-73 dBm)", "No network: searching";
    // empty while the modem is not known to be cellular.
    Phrase healthText() const;
    // For MQTT: "home", "roaming", "searching", "denied", "none", "unknown"; empty as healthText.
    QString networkWord() const;
    // Why a text page cannot go out now; empty when it can (or the set-up
    // has yet to say).
    Phrase refusal() const;
    // The settings were saved: another PIN (or cellular switched on) sets the modem up again.
    void settingsSaved();

signals:
    // A log line, said as its event when word is set.
    void told(const klaxor::Phrase &label, const QString &word);
    void healthChanged();

private:
    void opened();
    void setUpDone(const CellularModem &modem, const CellularOutcome &outcome);
    void lookAtHealth();
    void healthDone(const CellularHealth &health, const CellularOutcome &outcome);
    void tell(const Phrase &text, const QString &word = {});

    Clock &clock_;
    ModemChannel &channel_;
    std::function<LineChoice()> choice_;
    CellularScript script_;
    State state_ = State::Off;
    Phrase trouble_;  // State::Trouble: what is wrong
    std::optional<CellularHealth> health_;
    bool toldNoNetwork_ = false;
    // What the last set-up went by, since the port opened; none before.
    std::optional<CellularMode> applied_;
    QByteArray pin_;
    Timer *healthTimer_;
    QList<ModemJobHandle> jobs_;
    // Cleared as the line goes: the jobs' ends that come after do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace klaxor
