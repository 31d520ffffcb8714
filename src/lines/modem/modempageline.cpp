/*
 * Turns page orders into jobs queued on the modem channel, and the jobs' outcomes into the page
 * line's signals. start() builds a page or test job whose steps each send a command or pause, and
 * return the Wait that decides when the next step runs. A job that succeeds emits finished() and
 * then freed(); one that fails goes to failed(), which reports the result and, unless the page was
 * already made, queues a hang-up job that ends in freed(). release() cuts across this with a job
 * of its own that takes the line down.
 */
#include "modempageline.h"

#include "core/logging.h"
#include "core/messages.h"

namespace klaxor {

using Kind = ModemJob::Kind;

bool isDialString(const QString &text) {
    static const QString allowed = QStringLiteral("0123456789*#ABCD,WTP!@");
    // An empty string passes, since no character of it is refused. Lower-case letters and spaces
    // do not: "555 1234" fails at its space.
    for (const QChar c : text)
        if (!allowed.contains(c)) return false;
    return true;
}

PageResult pageResult(const Outcome &outcome) {
    using R = PageResult::Reason;
    PageResult result;
    result.said = outcome.reason();
    switch (outcome.end) {
    case Outcome::End::Ok: result.reason = R::None; break;
    case Outcome::End::Result:
        result.code = outcome.error;
        switch (outcome.code) {
        case ModemLine::Code::Busy: result.reason = R::Busy; break;
        case ModemLine::Code::NoAnswer: result.reason = R::NoAnswer; break;
        case ModemLine::Code::NoCarrier: result.reason = R::NoCarrier; break;
        case ModemLine::Code::NoDialtone: result.reason = R::NoDialTone; break;
        default: result.reason = R::Refused; break;
        }
        break;
    case Outcome::End::NoReply: result.reason = R::NoReply; break;
    case Outcome::End::NotSent: result.reason = R::NotSent; break;
    case Outcome::End::Lost: result.reason = R::Lost; break;
    case Outcome::End::Closed: result.reason = R::Closed; break;
    case Outcome::End::Switched: result.reason = R::Switched; break;
    case Outcome::End::InvalidNumber: result.reason = R::InvalidNumber; break;
    case Outcome::End::Cancelled: result.reason = R::Cancelled; break;
    }
    return result;
}

ModemPageLine::ModemPageLine(ModemChannel &channel, QObject *parent) : PageLine(parent), channel_(channel) {
    connect(&channel_, &ModemChannel::hangUpUnconfirmed, this, [this](bool reopened) {
        emit told(logLabel(Said::HangUpNotConfirmed), {});
        if (reopened) qCDebug(lcModem) << "port reopened to drop the line";
    });
}

Phrase ModemPageLine::refusal() const {
    // Recovery is asked first, because one of its steps may have closed the port on purpose, and
    // the text for a modem that does not respond would then hide that it may come back.
    if (readiness() == Readiness::NotYet) return said(Said::ModemRecovering);
    if (!channel_.isOpen()) return texts::notRespondingText();
    // A probe is over in a moment: the order follows it.
    if ((channel_.running() != Kind::None && channel_.running() != Kind::Probe) || channel_.isQueued(Kind::Page) ||
        channel_.isQueued(Kind::Setup))
        return texts::busyText();
    return {};
}

PageLine::Readiness ModemPageLine::readiness() const {
    // With no ladder, or one since destroyed (the QPointer is then null), the line counts as
    // ready.
    return ladder_ && ladder_->outlook() == RecoveryLadder::Outlook::ComingBack ? Readiness::NotYet : Readiness::Ready;
}

void ModemPageLine::followRecovery(RecoveryLadder *ladder) {
    // Read before the ladder is swapped, so that a change brought about by the swap itself is
    // announced, and nothing is when both give the same answer.
    const Readiness before = readiness();
    if (ladder_) disconnect(ladder_, nullptr, this, nullptr);
    ladder_ = ladder;
    if (ladder) connect(ladder, &RecoveryLadder::outlookChanged, this, [this] { emit readinessChanged(readiness()); });
    if (readiness() != before) emit readinessChanged(readiness());
}

bool ModemPageLine::holdsLine() const { return channel_.holdsLine() || !release_.ended(); }

Wait ModemPageLine::dial(const QString &digits) {
    if (!isDialString(digits)) return Wait::fail(Outcome::failed(Outcome::End::InvalidNumber));
    // The semicolon keeps the modem in command mode after dialling, so that a second ATDT can key
    // the message into the same call. "5551234" goes out as "ATDT5551234;".
    if (!channel_.send("ATDT" + digits.toLatin1() + ';')) return Wait::fail(Outcome::failed(Outcome::End::NotSent));
    return Wait::ok(ModemChannel::kDialReplyMs);
}

Wait ModemPageLine::hangUpStep(double settle) {
    if (!channel_.send("ATH;")) return Wait::fail(Outcome::failed(Outcome::End::NotSent));
    return Wait::hangUp(settle);
}

void ModemPageLine::start(const PageOrder &order) {
    // After stop() an order is dropped in silence: neither finished() nor freed() answers it.
    if (life_ != Life::Running) return;
    const bool test = order.kind == PageOrder::Kind::Test || order.kind == PageOrder::Kind::PhoneTest;
    // Failed before its turn (on a closed port), a page is a try all the same.
    progress_ = Progress::Trying;
    submit(test ? testJob(order) : pageJob(order));
}

std::unique_ptr<ModemJob> ModemPageLine::pageJob(const PageOrder &order) {
    auto job = std::make_unique<ModemJob>(
        Kind::Page, QList<ModemJob::Step>{},
        [this] {
            // The hang-up's echo and answer are no call, however late grace ends.
            channel_.flush();
            emit finished({});
            emit freed();
        },
        [this](const Outcome &outcome) { failed(outcome); });
    const bool phone = order.kind == PageOrder::Kind::Phone;
    const auto hangingUp = [this] {
        // Set ahead of the hang-up, so that whatever fails in the rest of the job is reported by
        // failed() as a page that was made.
        progress_ = Progress::Made;
        emit stepped(Step::Made);
        emit stepped(Step::HangingUp);
        return Wait::pause(3);
    };
    // The steps run after start() has returned, when the order it was given by reference may be
    // gone, so each one copies what it needs.
    QList<ModemJob::Step> steps{
        [this, number = order.number] {
            progress_ = Progress::Trying;
            emit stepped(Step::Dialling);
            channel_.flush();  // before the first dial only
            return dial(number);
        },
        [this, pause = order.pauseSeconds] {
            emit stepped(Step::Answered);
            return Wait::pause(pause);
        },
    };
    if (phone) {
        steps.append({hangingUp, [this, settle = order.ringSeconds] { return hangUpStep(settle); }});
    } else {
        // messageFor() is called as the step runs, not as the job is built. Its text goes through
        // dial() too: a character that cannot be dialled fails the page as InvalidNumber with the
        // call already up, and failed() then hangs up.
        steps.append({[this, order] { return dial(messageFor(order)); }, hangingUp, [this] { return hangUpStep(3); }});
    }
    job->then(steps);
    return job;
}

std::unique_ptr<ModemJob> ModemPageLine::testJob(const PageOrder &order) {
    auto job = std::make_unique<ModemJob>(
        Kind::Test, QList<ModemJob::Step>{},
        [this] {
            // Not flushed first, unlike a page: what came in during a test may be a real call, and
            // ModemSource::testEnded() still looks at it when the test finishes.
            emit finished({});
            emit freed();
        },
        [this](const Outcome &outcome) { failed(outcome); });
    const auto hangingUp = [this] {
        emit stepped(Step::HangingUp);
        return Wait::pause(3);
    };
    QList<ModemJob::Step> steps{[this, number = order.number] {
        emit stepped(Step::Dialling);
        channel_.flush();  // before the first dial only
        return dial(number);
    }};
    if (order.kind == PageOrder::Kind::PhoneTest) {
        // After the dial, a phone only needs hanging up.
        steps.append({hangingUp, [this, settle = order.ringSeconds] { return hangUpStep(settle); }});
    } else {
        // A test dials order.message as it stands, where a page asks messageFor() for its text.
        steps.append({[this, pause = order.pauseSeconds] {
                          emit stepped(Step::Answered);
                          return Wait::pause(pause);
                      },
                      [this, digits = order.message] { return dial(digits); },
                      [this] {
                          emit stepped(Step::Made);
                          emit stepped(Step::HangingUp);
                          return Wait::pause(3);
                      },
                      [this] { return hangUpStep(3); }});
    }
    job->then(steps);
    return job;
}

void ModemPageLine::failed(const Outcome &outcome) {
    // Whoever cancels a job speaks for it: release() emits its own result, and a hang-up here
    // would be queued against its job.
    if (outcome.end == Outcome::End::Cancelled) return;
    PageResult result = pageResult(outcome);
    // Keyed and confirmed (or rung): the page was made, and what fails
    // after it is the line's trouble. A port lost on the way owes the
    // hang-up, which the channel sends as the port comes back.
    if (channel_.running() == Kind::Page && progress_ == Progress::Made) {
        if (outcome.end != Outcome::End::Switched) emit told(logLabel(Said::HangUpNotConfirmed), {});
        result.made = true;
        emit finished(result);
        emit freed();
        return;
    }
    // The result is out at once, but the line is not free yet: freed() waits for the end of the
    // hang-up job.
    emit finished(result);
    hangUp();
}

void ModemPageLine::hangUp() {
    // Runs when the job succeeds and when it fails, so that freed() comes even if the port is
    // gone; only a cancel leaves it out.
    auto done = [this] {
        channel_.flush();
        emit freed();
    };
    const ModemJob::Step step = [this] {
        // Sent or not, the modem's answer (or the time for it) is let pass.
        const Wait w = hangUpStep(3);
        return w.kind == Wait::Fail ? Wait::pause(3) : w;
    };
    submit(std::make_unique<ModemJob>(Kind::HangUp, QList<ModemJob::Step>{step}, done, [done](const Outcome &o) {
        if (o.end != Outcome::End::Cancelled) done();
    }));
}

void ModemPageLine::release() {
    if (!release_.ended()) return;  // freed() follows it
    // With nothing on the line there is nothing to hang up, so freed() is emitted within this
    // call. The dropped jobs get no finished(), as failed() ignores a cancel.
    if (!channel_.holdsLine()) {
        cancelJobs(true);
        emit freed();
        return;
    }
    // Only dials await a reply in a page or test.
    const bool dialUnanswered = channel_.awaitingReply();
    // Looked up before submit() adds the release to the list, so that it can only be the job being
    // cut short.
    ModemJobHandle onLine;
    for (const ModemJobHandle &job : jobs_)
        if (job.running()) onLine = job;
    // One or two steps: the abort goes in front only for an unanswered dial, and if it cannot be
    // sent the hang-up is tried all the same.
    QList<ModemJob::Step> steps;
    // A Hayes modem takes any character as the end of a dial in progress;
    // "ATH;" would be swallowed by it.
    if (dialUnanswered)
        steps.append([this] { return channel_.send(QByteArray()) ? Wait::okAnyway(kDialAbortReplyMs) : Wait::next(); });
    steps.append([this] {
        if (!channel_.send("ATH;")) return Wait::fail(Outcome::failed(Outcome::End::NotSent));
        return Wait::hangUp(0);
    });
    auto complete = [this] {
        channel_.flush();  // the answers are no call
        // stop() leaves the running job alone while the line is held; what remains is cancelled
        // here, once the release is over.
        if (life_ == Life::Stopping) cancelJobs(true);
        emit freed();
    };
    submit(std::make_unique<ModemJob>(Kind::Release, steps, complete, [complete](const Outcome &o) {
        if (o.end != Outcome::End::Cancelled) complete();
    }));
    // submit() appends, so the last handle is the release's. Until it ends, holdsLine() stays true
    // and a second release() does nothing.
    release_ = jobs_.last();
    // Queued first, so that the release is what runs next.
    if (!onLine.ended()) {
        onLine.cancel();
        // Made by hand, because failed() stays silent for the cancelled job and its page would
        // otherwise end without a result.
        PageResult cancelled;
        cancelled.reason = PageResult::Reason::Cancelled;
        emit finished(cancelled);
    }
}

void ModemPageLine::stop() {
    life_ = Life::Stopping;
    // While the line is held only the waiting jobs go, so that a hang-up under way is not cut off.
    cancelJobs(!holdsLine());
}

void ModemPageLine::submit(std::unique_ptr<ModemJob> job) {
    // Ended handles are cleared only here, so between two submits the list may still hold some.
    jobs_.removeIf([](const ModemJobHandle &h) { return h.ended(); });
    jobs_.append(channel_.enqueue(std::move(job)));
}

void ModemPageLine::cancelJobs(bool running) {
    // A copy: a cancelled job's end may queue another.
    const QList<ModemJobHandle> jobs = jobs_;
    // The waiting jobs go first: with the running one cancelled before them, the channel could
    // start the next, only for it to be cancelled in turn.
    for (ModemJobHandle job : jobs)
        if (!job.running()) job.cancel();
    if (!running) return;
    for (ModemJobHandle job : jobs) job.cancel();
}

}  // namespace klaxor
