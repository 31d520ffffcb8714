#pragma once
// The user's power-cycle command ("powercycle", for instance uhubctl on a
// switchable hub), run as the event command is: without a shell, in a
// process group of its own killed after kKillMs on the clock, its output
// kept up to kMaxOutputBytes, how it ended said. One runs at a time.

#include "lines/modem/recoveryladder.h"

namespace klaxor {

class PowerCycleProcess;

class PowerCycleCommand : public PowerCycler {
    Q_OBJECT
public:
    static constexpr qint64 kKillMs = 60'000;
    static constexpr qsizetype kMaxOutputBytes = 1024;

    explicit PowerCycleCommand(Clock &clock, QObject *parent = nullptr);
    // A command still running is left to finish, unwatched.
    ~PowerCycleCommand() override;

    // A second start while one runs is refused through finished().
    void start(const QString &commandLine) override;
    bool running() const { return process_ != nullptr; }

signals:
    // Each line it printed, once it has ended.
    void output(const QString &line);

private:
    void ended(const Phrase &how, bool ok);

    Clock &clock_;
    PowerCycleProcess *process_ = nullptr;
};

}  // namespace klaxor
