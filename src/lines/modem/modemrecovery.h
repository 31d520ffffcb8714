#pragma once
// The recovery ladder joined to the modem's health and its port: a modem
// the liveness probe has pressed to the end of its own steps gets the
// ladder's (a USB reset, the power-cycle command), an answer ends it, and
// the ladder's port actions go to the channel. Nothing of the engine is
// touched: the port closed for a step reopens by itself, as the probe's
// own reopen does, and a modem found under another name is switched to.

#include "lines/modem/modemhealth.h"
#include "lines/modem/recoveryladder.h"

#include <memory>

namespace klaxor {

class ModemRecovery : public QObject, private RecoveryActions {
    Q_OBJECT
public:
    // resetter and cycler replace the real ones (tests); none: the real ones.
    ModemRecovery(Clock &clock, ModemChannel &channel, LivenessProbe &probe,
                  std::unique_ptr<UsbResetter> resetter = nullptr, PowerCycler *cycler = nullptr,
                  SerialFolders folders = {}, QObject *parent = nullptr);
    ~ModemRecovery() override;

    // "recoveryminutes" and "powercycle" as the store has them.
    void configure(int minutes, const QString &powerCycle);
    RecoveryLadder &ladder() { return *ladder_; }
    // From the first step until an answer: the modem cannot page meanwhile,
    // and a page waiting for it may start once it answers.
    bool recovering() const { return ladder_->recovering(); }

signals:
    // A log line and the event it raises (its word; empty for none).
    void logLine(const klaxor::Phrase &text, const QString &word);
    void recoveringChanged(bool recovering);

private:
    void closePort() override;
    void openPort(const QString &device) override;
    void startOver() override;

    ModemChannel &channel_;
    LivenessProbe &probe_;
    std::unique_ptr<UsbResetter> resetter_;
    PowerCycler *cycler_;
    RecoveryLadder *ladder_;
};

}  // namespace klaxor
