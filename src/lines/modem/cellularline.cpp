/*
 * Keeps one state for the modem's cellular side. The port's opening runs the set-up, whose end
 * picks the state; Ready leads on to looks at the network, repeated by a single-shot timer. Texts
 * and refusals are worked out on request from that state, the trouble found and the last look.
 * Losing the port clears the state and the last look, and saved settings run the opening again if
 * the PIN or the mode changed.
 */
#include "cellularline.h"

#include "core/logging.h"

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

// The context must be the one given to each QT_TRANSLATE_NOOP, or the lookup misses the extracted
// translation.
Phrase text(const char *source) { return Phrase::translated("klaxor::CellularLine", source); }

// Without a default case, a compiler can warn when a Registration is added and not named here.
Phrase registrationName(Registration r) {
    switch (r) {
    case Registration::Home: return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "home"));
    case Registration::Roaming: return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "roaming"));
    case Registration::Searching: return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "searching"));
    case Registration::Denied: return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "registration denied"));
    case Registration::Unknown: return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "out of coverage"));
    case Registration::None: break;
    }
    return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "not registered"));
}

// Fixed words for a program to compare, so they are not translated. Unknown is "unknown" here,
// while registrationName() shows people "out of coverage".
QString registrationWord(Registration r) {
    switch (r) {
    case Registration::Home: return u"home"_s;
    case Registration::Roaming: return u"roaming"_s;
    case Registration::Searching: return u"searching"_s;
    case Registration::Denied: return u"denied"_s;
    case Registration::Unknown: return u"unknown"_s;
    case Registration::None: break;
    }
    return u"none"_s;
}

// "+CME ERROR: 10 (SIM not inserted)", or the channel's reason.
Phrase why(const CellularOutcome &o) {
    Phrase reason = o.channel.reason();
    const Phrase meaning = o.meaning();
    // With no meaning the reason stands alone, without empty brackets after it.
    if (meaning.isEmpty()) return reason;
    return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "%1 (%2)")).arg(reason, meaning);
}

}  // namespace

CellularLine::CellularLine(Clock &clock, ModemChannel &channel, std::function<LineChoice()> choice, QObject *parent)
    : QObject(parent), clock_(clock), channel_(channel), choice_(std::move(choice)), script_(clock, channel),
      healthTimer_(clock.createTimer(this)) {
    healthTimer_->setSingleShot(true);
    healthTimer_->setCoarse(true);
    connect(healthTimer_, &Timer::timeout, this, &CellularLine::lookAtHealth);
    // From the event loop, as the engine's own set-up: the port opens inside
    // start-up and the dialog's OK.
    connect(&channel_, &ModemChannel::opened, this, &CellularLine::opened, Qt::QueuedConnection);
    const auto gone = [this] {
        // The closed signal arrives queued: the port may be open again by now, and clearing then
        // would wipe the state of the new opening.
        if (channel_.isOpen()) return;
        healthTimer_->stop();
        applied_.reset();
        // Read before the reset, so healthChanged() goes out only if there was a look to lose.
        const bool had = health_.has_value();
        state_ = State::Off;
        health_.reset();
        if (had) emit healthChanged();
    };
    connect(&channel_, &ModemChannel::lost, this, gone);
    connect(&channel_, &ModemChannel::closed, this, gone, Qt::QueuedConnection);
}

CellularLine::~CellularLine() {
    *alive_ = false;
    // After the flag is cleared: an end that cancel() brings finds it false and leaves the
    // half-destroyed line alone.
    for (ModemJobHandle job : std::as_const(jobs_)) job.cancel();
}

void CellularLine::tell(const Phrase &label, const QString &word) { emit told(label.padded(2), word); }

void CellularLine::opened() {
    // This call is queued, so the port may have closed since it opened.
    if (!channel_.isOpen()) return;
    const LineChoice choice = choice_();
    // Kept for settingsSaved() to compare with. Set before the return for No as well, so that
    // switching cellular on later is noticed.
    applied_ = choice.cellular;
    pin_ = choice.simPin;
    health_.reset();
    toldNoNetwork_ = false;
    if (choice.cellular == CellularMode::No) {
        state_ = State::Off;
        channel_.setPersonality(Personality::Hayes);
        return;
    }
    state_ = State::Finding;
    // The callback may outlive the line: the weak pointer expires with it, and the flag covers the
    // time its destructor runs.
    std::weak_ptr<bool> alive = alive_;
    jobs_.removeIf([](const ModemJobHandle &h) { return h.ended(); });
    jobs_.append(script_.setUp(pin_, [this, alive](const CellularModem &modem, const CellularOutcome &o) {
        if (!alive.expired() && *alive.lock()) setUpDone(modem, o);
    }));
}

void CellularLine::setUpDone(const CellularModem &modem, const CellularOutcome &o) {
    const bool said = choice_().cellular == CellularMode::Yes;
    const QString name = modem.manufacturer.isEmpty() ? u"?"_s : modem.manufacturer;
    trouble_.clear();
    switch (o.end) {
    case CellularEnd::Done:
        state_ = State::Ready;
        tell(text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "Cellular modem: %1, SIM ready")).arg(name));
        if (!modem.clip)
            tell(text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "The modem refused AT+CLIP=1: no caller ID")));
        // Once the set-up has left the line.
        QMetaObject::invokeMethod(this, &CellularLine::lookAtHealth, Qt::QueuedConnection);
        return;
    case CellularEnd::NotCellular:
        state_ = State::Plain;
        // Found out: a landline modem is no news. Said to be cellular: it is.
        if (said)
            tell(text(QT_TRANSLATE_NOOP("klaxor::CellularLine",
                                        "Set as cellular, but no SIM answered: the modem is used as a landline one")),
                 u"setup-failed"_s);
        return;
    case CellularEnd::Channel:
        // A port closed, switched or silent: its own texts say so.
        state_ = State::Off;
        qCDebug(lcModem) << "cellular set-up ended:" << o.channel.reason().source();
        return;
    // The SIM cases from here on only word the trouble; the code after the switch sets the state
    // and tells it for all of them.
    case CellularEnd::PinNeeded:
        trouble_ = text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "the SIM asks for a PIN and none is set"));
        break;
    case CellularEnd::PinInvalid:
        trouble_ =
            text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "the SIM PIN set is no PIN (4 to 8 digits): not sent"));
        break;
    case CellularEnd::PinWrong:
        trouble_ = text(QT_TRANSLATE_NOOP("klaxor::CellularLine",
                                          "the SIM refused its PIN; it is not given again until another is set"));
        break;
    case CellularEnd::PinTriesUsed:
        trouble_ = text(QT_TRANSLATE_NOOP("klaxor::CellularLine",
                                          "the SIM has %1 PIN tries left after a wrong PIN: the PIN is not risked; "
                                          "enter it once in a phone to restore the count"))
                       .arg(o.pinTriesLeft);
        break;
    case CellularEnd::SimLocked:
        trouble_ = text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "the SIM is locked: only its PUK opens it"));
        break;
    // The code and its meaning are joined here, as in "no usable SIM: +CME ERROR: 10 (SIM not
    // inserted)".
    default: trouble_ = text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "no usable SIM: %1")).arg(why(o)); break;
    }
    state_ = State::Trouble;
    // Ahead of the return below: healthText() now gives the trouble even when the log line is not
    // repeated.
    emit healthChanged();
    // A wrong PIN is said once: three tries lock the SIM, and the same PIN is never given again.
    if (o.saidBefore) return;
    tell(text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "Cellular modem: %1")).arg(trouble_), u"setup-failed"_s);
}

void CellularLine::lookAtHealth() {
    // Reached from the queue or the timer, so the state may have moved on. No timer is started
    // here: the next set-up that ends in Done begins the looks again.
    if (state_ != State::Ready || !channel_.isOpen()) return;
    // Never ahead of a page, a call or a test: the look waits for an idle line.
    if (!channel_.idle() || channel_.holdsLine()) {
        // Each try that finds the line busy puts off the next by 5 s: with a line busy for 12 s,
        // tries at 0, 5 and 10 s fail and the one at 15 s asks.
        healthTimer_->start(kBusyRetryMs);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // Ended jobs are dropped before one is added, or the list would grow with every look.
    jobs_.removeIf([](const ModemJobHandle &h) { return h.ended(); });
    // The timer is started by healthDone(), not here, so the minute counts from the answer and not
    // from the question.
    jobs_.append(script_.checkHealth([this, alive](const CellularHealth &h, const CellularOutcome &o) {
        if (!alive.expired() && *alive.lock()) healthDone(h, o);
    }));
}

void CellularLine::healthDone(const CellularHealth &health, const CellularOutcome &o) {
    // Nothing was learned about the network, so health_ keeps the last look. With the port still
    // open and the job not cancelled, as when no reply came, the next look is a minute away.
    if (o.end == CellularEnd::Channel) {
        // Cancelled or the port gone: looked at again once it is back.
        if (channel_.isOpen() && o.channel.end != Outcome::End::Cancelled) healthTimer_->start(kHealthMs);
        return;
    }
    // Copied before it is replaced, for the comparison further down.
    const std::optional<CellularHealth> before = health_;
    health_ = health;
    const bool registered = health.registration == Registration::Home || health.registration == Registration::Roaming;
    // Only the change between having a network and having none is told. Looks that give searching,
    // denied and home log "No network: searching" and "Network back: home"; the denied one adds no
    // line.
    if (!registered && !toldNoNetwork_) {
        toldNoNetwork_ = true;
        tell(text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "No network: %1"))
                 .arg(registrationName(health.registration)));
    } else if (registered && toldNoNetwork_) {
        toldNoNetwork_ = false;
        tell(text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "Network back: %1"))
                 .arg(registrationName(health.registration)));
    }
    // The first look counts as a change, then a different registration or signal strength; the
    // same answer every minute emits nothing.
    if (!before || before->registration != health.registration || before->signal.rssi != health.signal.rssi)
        emit healthChanged();
    healthTimer_->start(kHealthMs);
}

Phrase CellularLine::healthText() const {
    if (!cellular()) return {};
    // Ahead of the health check, as a SIM in trouble is explained by trouble_ and needs no look at
    // the network.
    if (state_ == State::Trouble) return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "SIM: %1")).arg(trouble_);
    if (!health_) return {};
    const Registration r = health_->registration;
    // Without a registration the signal is left out, even if the look gave one.
    if (r != Registration::Home && r != Registration::Roaming)
        return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "No network: %1")).arg(registrationName(r));
    if (!health_->signal.known())
        return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "Network: %1, signal unknown")).arg(registrationName(r));
    return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "Network: %1, signal %2/4 (%3 dBm)"))
        .arg(registrationName(r))
        .arg(health_->signal.bars())
        .arg(health_->signal.dBm());
}

// Empty means that no look has answered yet; "none" is an answer, from a modem that is not
// registered.
QString CellularLine::networkWord() const {
    if (!cellular() || !health_) return {};
    return registrationWord(health_->registration);
}

Phrase CellularLine::refusal() const {
    switch (state_) {
    case State::Off:
        // Off stands for two things, so the port is asked about first, then the setting.
        if (!channel_.isOpen()) return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "the modem's port is not open"));
        if (choice_().cellular == CellularMode::No)
            return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "the modem is set as no cellular one"));
        // Open but still Off: the queued opened() has not run yet, or the set-up ended with the
        // channel. Neither speaks against the modem, so the page may try.
        return {};
    case State::Finding: return {};  // the set-up goes first on the line
    case State::Plain: return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "the modem is no cellular one"));
    case State::Trouble: return trouble_;
    case State::Ready: break;
    }
    // Judged by the last look, which can lag behind the network by a minute or more. Before the
    // first look there is nothing to refuse by, and the page may go.
    if (health_ && health_->registration != Registration::Home && health_->registration != Registration::Roaming)
        return text(QT_TRANSLATE_NOOP("klaxor::CellularLine", "no network: %1"))
            .arg(registrationName(health_->registration));
    return {};
}

// A save that changes neither the PIN nor the mode must leave the line alone: opened() forgets the
// last look and runs the whole set-up again.
void CellularLine::settingsSaved() {
    if (!applied_ || !channel_.isOpen()) return;  // the port's opening reads them
    const LineChoice choice = choice_();
    // Another PIN, or cellular switched on or off: set up again, as at the port's opening.
    if (choice.simPin != pin_ || choice.cellular != *applied_) opened();
}

}  // namespace klaxor
