#include "lines/modem/modemrecovery.h"

#include "lines/modem/powercycle.h"

#include <QFileInfo>

namespace klaxor {

namespace {

bool sameDevice(const QString &a, const QString &b) {
    const auto path = [](const QString &p) {
        const QFileInfo info(p);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    };
    return path(a) == path(b);
}

}  // namespace

ModemRecovery::ModemRecovery(Clock &clock, ModemChannel &channel, LivenessProbe &probe,
                             std::unique_ptr<UsbResetter> resetter, PowerCycler *cycler, SerialFolders folders,
                             QObject *parent)
    : QObject(parent), channel_(channel), probe_(probe),
      resetter_(resetter ? std::move(resetter) : std::make_unique<UsbfsResetter>(folders.devRoot)),
      cycler_(cycler ? cycler : new PowerCycleCommand(clock, this)) {
    if (auto *command = qobject_cast<PowerCycleCommand *>(cycler_))
        connect(command, &PowerCycleCommand::output, this,
                [this](const QString &line) { emit logLine(Phrase(line).padded(8), {}); });
    ladder_ = new RecoveryLadder(clock, *this, *resetter_, *cycler_, std::move(folders), this);
    connect(ladder_, &RecoveryLadder::logLine, this, &ModemRecovery::logLine);
    connect(ladder_, &RecoveryLadder::recoveringChanged, this, &ModemRecovery::recoveringChanged);
    // Every answer, not only the first after a silence: the trail to find
    // the device again is taken while it works.
    connect(&probe_, &LivenessProbe::heard, ladder_, [this] { ladder_->answered(channel_.devicePath()); });
    connect(&probe_, &LivenessProbe::stillSilent, ladder_, [this] { ladder_->stillSilent(channel_.devicePath()); });
}

ModemRecovery::~ModemRecovery() = default;

void ModemRecovery::configure(int minutes, const QString &powerCycle) {
    ladder_->setIntervalMinutes(minutes);
    ladder_->setPowerCycleCommand(powerCycle);
}

void ModemRecovery::closePort() {
    // Closed as the probe's own reopen closes it, for as long as the device
    // is given to come back: the engine sees no loss, and a port that does
    // not open then is the engine's, as any port that goes.
    channel_.reopenAfter(RecoveryLadder::kComeBackMs);
}

void ModemRecovery::openPort(const QString &device) {
    // Where it was: the channel's reopen has it, or the engine's retrying.
    if (sameDevice(device, channel_.devicePath())) return;
    if (channel_.switchTo(channel_.portNumber(), device) || channel_.isOpen()) return;
    // The switch failed and stopped the reopen: where it was, or the
    // engine's retrying as for any port that does not open.
    if (!channel_.open()) emit channel_.closed();
}

void ModemRecovery::startOver() { probe_.pressAgain(); }

}  // namespace klaxor
