#include "cellularscript.h"

#include "core/logging.h"
#include "modem/callerid.h"

#include <QPointer>

namespace klaxor {

using namespace Qt::StringLiterals;

Phrase CellularOutcome::meaning() const {
    if (error() < 0) return {};
    return channel.code == ModemLine::Code::CmsError ? cmsErrorMeaning(error()) : cmeErrorMeaning(error());
}

struct CellularScript::Run {
    ModemJob *job = nullptr;
    std::function<void()> onAnswer;  // a voice page's
    // Set by a step that fails the job for a reason of its own.
    CellularEnd end = CellularEnd::Done;
    bool saidBefore = false;
    int pinTriesLeft = -1;
    enum class Phase { Other, Dialling, Tones, Sms } phase = Phase::Other;
    bool dialSent = false;  // a call may be up from here on
    bool answered = false;
    bool hungUp = false;
    bool hangUpConfirmed = false;
    // From AT+CMGS to its answer: ESC gives the message up.
    bool inMessage = false;
    std::optional<Outcome> givenUp;  // how the wait ended that gave it up
    qint64 deadline = 0;
    qint64 answerMs = 0;
    QList<int> references;
    std::function<void(const CellularOutcome &)> done;
};

namespace {

// A wait for a whole-line "OK", gone on from however it ends.
Wait okLineAnyway(qint64 ms) {
    Wait w = Wait::okLine(ms);
    w.anyEndGoesOn = true;
    return w;
}

bool isDialable(const QString &number) {
    if (number.isEmpty() || number.size() > 32) return false;
    for (qsizetype i = 0; i < number.size(); ++i) {
        const QChar c = number.at(i);
        if (!(c.isDigit() && c.unicode() < 0x80) && c != u'*' && c != u'#' && !(c == u'+' && i == 0)) return false;
    }
    return true;
}

bool isTone(QChar c) { return c.unicode() < 0x80 && QByteArrayView("0123456789*#ABCD").contains(char(c.unicode())); }

}  // namespace

CellularScript::CellularScript(Clock &clock, ModemChannel &channel, QObject *parent)
    : QObject(parent), clock_(clock), channel_(channel) {}

namespace {

// What a failure of the channel's own means at each stage.
CellularEnd judgeFailure(int phase, const Outcome &o) {
    using Code = ModemLine::Code;
    if (o.end != Outcome::End::Result) return CellularEnd::Channel;
    switch (phase) {
    case 1: {  // dialling
        switch (o.code) {
        case Code::Busy: return CellularEnd::Busy;
        case Code::NoAnswer:
        case Code::NoCarrier: return CellularEnd::NoAnswer;
        case Code::NoDialtone: return CellularEnd::NoNetwork;
        case Code::CmeError:
            if (o.error >= 30 && o.error <= 32) return CellularEnd::NoNetwork;
            if (o.error == 10 || o.error == 13 || o.error == 15) return CellularEnd::NoSim;
            if (o.error == 11 || o.error == 12) return CellularEnd::SimLocked;
            return CellularEnd::DialRefused;
        default: return CellularEnd::DialRefused;
        }
    }
    case 2: return CellularEnd::CallEnded;   // keying the message
    case 3: return CellularEnd::SmsRefused;  // a text page
    default: return CellularEnd::Channel;
    }
}

}  // namespace

ModemJobHandle CellularScript::enqueue(ModemJob::Kind kind, const std::shared_ptr<Run> &run,
                                       QList<ModemJob::Step> steps) {
    QPointer<CellularScript> self(this);
    const auto tell = [run](CellularOutcome o) {
        o.saidBefore = run->saidBefore;
        o.pinTriesLeft = run->pinTriesLeft;
        o.hangUpConfirmed = run->hangUpConfirmed;
        o.references = run->references;
        if (auto done = std::exchange(run->done, nullptr)) done(o);
    };
    auto job = std::make_unique<ModemJob>(
        kind, std::move(steps),
        [run, tell] {
            CellularOutcome c;
            c.end = run->end;
            tell(c);
        },
        [self, run, tell](const Outcome &o) {
            CellularOutcome c;
            c.channel = o;
            c.end = run->end != CellularEnd::Done ? run->end : judgeFailure(int(run->phase), o);
            if (self) {
                // A message half given, or a call that may be up, is not left so.
                if (run->inMessage && o.end == Outcome::End::Cancelled) self->channel_.write("\x1b");
                // Even after a refused dial: the hang-up is cheap, a call left up is not.
                if (run->dialSent && !run->hungUp) self->hangUp();
            }
            tell(c);
        });
    run->job = job.get();
    return channel_.enqueue(std::move(job));
}

// ---- Set-up ----

ModemJobHandle CellularScript::setUp(const QByteArray &pin, const SetUpDone &done) {
    auto run = std::make_shared<Run>();
    modem_ = {};
    run->done = [this, done](const CellularOutcome &o) {
        // Whatever did not show itself cellular is judged as a plain modem.
        if (!modem_.cellular) channel_.setPersonality(Personality::Hayes);
        if (done) done(modem_, o);
    };
    const auto fail = [run](CellularEnd why) {
        run->end = why;
        return Wait::fail(run->job->lastOutcome());
    };
    const auto reports = [this, run] {
        return QList<ModemJob::Step>{
            [this] {
                channel_.send("AT+CLIP=1");
                return Wait::okLine(kCommandMs, true);
            },
            [this, run] {
                modem_.clip = run->job->lastOk();
                channel_.send("AT+CRC=1");
                return Wait::okLine(kCommandMs, true);
            },
            [this, run] {
                modem_.crc = run->job->lastOk();
                channel_.send("AT+COLP=1");
                return Wait::okLine(kCommandMs, true);
            },
            [this, run] {
                modem_.colp = run->job->lastOk();
                return Wait::next();
            },
        };
    };
    return enqueue(ModemJob::Kind::Setup, run,
                   {
                       [this] {
                           channel_.setPersonality(Personality::Cellular);
                           channel_.send("AT+CMEE=1");
                           return Wait::okLine(kCommandMs, true);
                       },
                       [this] {
                           channel_.send("AT+CGMI");
                           Wait w = Wait::reply(kCommandMs, "+CGMI:", true);
                           w.collectText = true;
                           return w;
                       },
                       [this] {
                           if (!channel_.replyLines().isEmpty()) {
                               QByteArray text = channel_.replyLines().front();
                               if (text.startsWith("+CGMI:")) text = text.mid(6);
                               modem_.manufacturer = CallerId::cleanText(text);
                           }
                           channel_.send("AT+CPIN?");
                           return Wait::reply(kCommandMs, "+CPIN:", true);
                       },
                       [this, run, pin, fail, reports]() -> Wait {
                           const Outcome &o = run->job->lastOutcome();
                           std::optional<SimState> sim;
                           for (const QByteArray &line : channel_.replyLines())
                               if ((sim = parseSimState(line))) break;
                           if (!sim && o.code == ModemLine::Code::CmeError) {
                               modem_.cellular = true;
                               if (o.error == 11) sim = SimState::WantsPin;
                               if (o.error == 12) sim = SimState::WantsPuk;
                               if (!sim) return fail(CellularEnd::NoSim);
                           }
                           if (!sim) {
                               // "ERROR", or nothing of a SIM: a plain modem.
                               channel_.setPersonality(Personality::Hayes);
                               run->end = CellularEnd::NotCellular;
                               return Wait::next();
                           }
                           modem_.cellular = true;
                           modem_.sim = *sim;
                           switch (*sim) {
                           case SimState::Ready: run->job->then(reports()); return Wait::next();
                           case SimState::WantsPuk:
                           case SimState::LockedToo:
                           case SimState::Other: return fail(CellularEnd::SimLocked);
                           case SimState::WantsPin: break;
                           }
                           if (pin.isEmpty()) return fail(CellularEnd::PinNeeded);
                           const bool digits =
                               std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
                           if (!digits || pin.size() < 4 || pin.size() > 8) return fail(CellularEnd::PinInvalid);
                           // Three wrong tries lock the SIM: a PIN refused is not tried again.
                           if (pin == refusedPin_) {
                               run->saidBefore = true;
                               return fail(CellularEnd::PinWrong);
                           }
                           // A wrong PIN of an earlier run (or another device) counts too: the
                           // SIM's own count, where the modem tells it, decides.
                           channel_.send("AT+CPINR=\"SIM PIN\"");
                           run->job->then({
                               [this, run, pin, fail] {
                                   for (const QByteArray &line : channel_.replyLines()) {
                                       const QList<QByteArray> f = line.mid(7).split(',');
                                       if (f.size() < 2 || f[0].trimmed() != "SIM PIN") continue;
                                       bool ok = false;
                                       const int left = f[1].trimmed().toInt(&ok);
                                       // A try used is risked only for a PIN the user set after
                                       // this run's was refused, and never the last one.
                                       if (ok && (left < 2 || (left < 3 && !refusedThisRun_))) {
                                           run->pinTriesLeft = left;
                                           return fail(CellularEnd::PinTriesUsed);
                                       }
                                   }
                                   qCDebug(lcModem).noquote() << u"giving the SIM its PIN"_s;
                                   channel_.sendSecret("AT+CPIN=\"" + pin + '"', pin);
                                   return Wait::okLine(kPinMs, true);
                               },
                               [this, run, pin, fail, reports] {
                                   if (!run->job->lastOk()) {
                                       refusedPin_ = pin;
                                       refusedThisRun_ = true;
                                       return fail(CellularEnd::PinWrong);
                                   }
                                   modem_.sim = SimState::Ready;
                                   run->job->then(reports());
                                   return Wait::next();
                               },
                           });
                           return Wait::reply(kCommandMs, "+CPINR:", true);
                       },
                   });
}

// ---- Health ----

ModemJobHandle CellularScript::checkHealth(const HealthDone &done) {
    auto run = std::make_shared<Run>();
    auto health = std::make_shared<CellularHealth>();
    run->done = [health, done](const CellularOutcome &o) {
        if (done) done(*health, o);
    };
    const auto registration = [this, health] {
        for (const QByteArray &line : channel_.replyLines())
            if (const auto r = parseRegistration(line)) health->registration = better(health->registration, r->state);
    };
    return enqueue(ModemJob::Kind::Probe, run,
                   {
                       [this] {
                           channel_.send("AT+CREG?");
                           return Wait::reply(kCommandMs, "+CREG:", true);
                       },
                       [this, registration] {
                           registration();
                           // Only an LTE modem knows it; others refuse it.
                           channel_.send("AT+CEREG?");
                           return Wait::reply(kCommandMs, "+CEREG:", true);
                       },
                       [this, registration] {
                           registration();
                           channel_.send("AT+CSQ");
                           return Wait::reply(kCommandMs, "+CSQ:", true);
                       },
                       [this, run, health] {
                           for (const QByteArray &line : channel_.replyLines())
                               if (const auto s = parseSignal(line)) health->signal = *s;
                           if (health->registration != Registration::Home &&
                               health->registration != Registration::Roaming)
                               run->end = CellularEnd::NoNetwork;
                           return Wait::next();
                       },
                   });
}

// ---- A voice page ----

ModemJobHandle CellularScript::voicePage(const VoicePage &page, Done done) {
    auto run = std::make_shared<Run>();
    run->done = std::move(done);
    run->answerMs = page.answerMs;
    run->onAnswer = page.answered;
    if (!isDialable(page.number) ||
        !std::all_of(page.message.begin(), page.message.end(), [](QChar c) { return isTone(c) || c == u','; })) {
        run->end = CellularEnd::InvalidNumber;
        return enqueue(ModemJob::Kind::Page, run,
                       {[] { return Wait::fail(Outcome::failed(Outcome::End::InvalidNumber)); }});
    }
    auto steps = QList<ModemJob::Step>{
        [this, run, number = page.number.toLatin1()] {
            run->phase = Run::Phase::Dialling;
            run->dialSent = true;
            channel_.send("ATD" + number + ';');
            // Some modules hold the OK until the far end answers, with +COLP.
            return Wait::reply(ModemChannel::kDialReplyMs, "+COLP:");
        },
    };
    // The message and the hang-up, once answered. A cellular modem takes
    // no second dial on a call: each tone is an AT+VTS of its own. Held
    // apart from the run, which the steps hold.
    const auto rest = std::make_shared<QList<ModemJob::Step>>();
    steps.append([this, run, rest] {
        run->deadline = clock_.elapsedMs() + run->answerMs;
        const bool answered = !channel_.replyLines().isEmpty();
        run->job->then(answered ? this->answered(run, rest) : answerRound(run, rest));
        return Wait::next();
    });
    rest->append([run, seconds = page.pageSeconds] {
        run->phase = Run::Phase::Tones;
        return Wait::pause(seconds);
    });
    for (const QChar c : page.message) {
        if (c == u',') {
            rest->append([] { return Wait::pause(kCommaSeconds); });
            continue;
        }
        rest->append([this, tone = char(c.unicode())] {
            channel_.send("AT+VTS=" + QByteArray(1, tone));
            return Wait::okLine(kCommandMs);
        });
    }
    rest->append(hangUpSteps(run));
    return enqueue(ModemJob::Kind::Page, run, steps);
}

QList<ModemJob::Step> CellularScript::answered(const std::shared_ptr<Run> &run, const Steps &rest) {
    qCDebug(lcModem).noquote() << u"the far end answered"_s;
    run->answered = true;
    if (auto told = std::exchange(run->onAnswer, nullptr)) told();
    return std::exchange(*rest, {});
}

QList<ModemJob::Step> CellularScript::hangUpSteps(const std::shared_ptr<Run> &run) {
    return {
        [this, run] {
            run->phase = Run::Phase::Other;
            run->hungUp = true;
            channel_.send("AT+CHUP");
            return okLineAnyway(ModemChannel::kHangUpReplyMs);
        },
        [this, run] {
            run->hangUpConfirmed = run->job->lastOk();
            if (run->hangUpConfirmed) return Wait::next();
            // Some modems know only the Hayes hang-up.
            channel_.send("ATH");
            return okLineAnyway(ModemChannel::kHangUpReplyMs);
        },
        [run] {
            if (!run->hangUpConfirmed) run->hangUpConfirmed = run->job->lastOk();
            return Wait::next();
        },
    };
}

ModemJobHandle CellularScript::hangUp(const std::function<void(bool confirmed)> &done) {
    auto run = std::make_shared<Run>();
    run->done = [run, done](const CellularOutcome &o) {
        if (done) done(o.ok() && o.hangUpConfirmed);
    };
    return enqueue(ModemJob::Kind::HangUp, run, hangUpSteps(run));
}

// ---- A text page ----

ModemJobHandle CellularScript::smsPage(const QList<SmsPart> &parts, Done done) {
    auto run = std::make_shared<Run>();
    run->done = std::move(done);
    QList<ModemJob::Step> steps{
        [this, run] {
            run->phase = Run::Phase::Sms;
            // PDU mode always: text mode hangs on the character set and cannot concatenate.
            channel_.send("AT+CMGF=0");
            return Wait::okLine(kCommandMs);
        },
    };
    for (const SmsPart &part : parts) steps.append(smsPart(run, part));
    steps.append([run] { return run->givenUp ? Wait::fail(*run->givenUp) : Wait::next(); });
    return enqueue(ModemJob::Kind::Page, run, steps);
}

QList<ModemJob::Step> CellularScript::smsPart(const std::shared_ptr<Run> &run, const SmsPart &part) {
    // Gives the message up when its prompt or its answer does not come,
    // so the modem takes commands again; then fails as the wait did.
    const auto giveUp = [this, run] {
        run->givenUp = run->job->lastOutcome();
        run->inMessage = false;
        // What came so far (the echo of the data, unended) is none of the next reply's.
        channel_.flush();
        channel_.write("\x1b");
        return okLineAnyway(kCommandMs);
    };
    // The steps after a message given up fail as its wait did.
    const auto unlessGivenUp = [run](const ModemJob::Step &step) -> ModemJob::Step {
        return [run, step] { return run->givenUp ? Wait::fail(*run->givenUp) : step(); };
    };
    return {
        unlessGivenUp([this, run, length = part.submitLength] {
            run->inMessage = true;
            channel_.send("AT+CMGS=" + QByteArray::number(length));
            Wait w = Wait::prompt(kPromptMs);
            w.anyEndGoesOn = true;
            return w;
        }),
        unlessGivenUp([this, run, hex = part.hex, giveUp] {
            const Outcome &o = run->job->lastOutcome();
            if (o.end == Outcome::End::Result) {
                run->inMessage = false;
                return Wait::fail(o);
            }
            if (!o.ok()) return giveUp();
            channel_.expectEcho(hex);
            channel_.write(hex + "\x1a");
            Wait w = Wait::reply(kSmsReplyMs, "+CMGS:");
            w.anyEndGoesOn = true;
            return w;
        }),
        unlessGivenUp([this, run, giveUp] {
            const Outcome &o = run->job->lastOutcome();
            if (o.end == Outcome::End::Result) {
                run->inMessage = false;
                return Wait::fail(o);
            }
            if (!o.ok()) return giveUp();
            run->inMessage = false;
            int reference = -1;
            for (const QByteArray &line : channel_.replyLines())
                if (const auto mr = parseSubmitReference(line)) reference = *mr;
            run->references.append(reference);
            return Wait::next();
        }),
    };
}

QList<ModemJob::Step> CellularScript::answerRound(const std::shared_ptr<Run> &run, const Steps &rest) {
    return {
        // +COLP ends the round as soon as it comes; without it, a pause.
        [this] {
            if (!modem_.colp) return Wait::pause(double(kPollMs) / 1000.0);
            Wait w = Wait::line(kPollMs, "+COLP:");
            w.anyEndGoesOn = true;
            return w;
        },
        [this, run, rest] {
            const Outcome &o = run->job->lastOutcome();
            if (o.end == Outcome::End::Result) return Wait::fail(o);
            if (o.ok() && !channel_.replyLines().isEmpty()) {
                run->job->then(answered(run, rest));
                return Wait::next();
            }
            channel_.send("AT+CLCC");
            return Wait::reply(kCommandMs, "+CLCC:");
        },
        [this, run, rest] {
            if (run->answered) return Wait::next();  // +COLP came
            std::optional<CallStatus> call;
            for (const QByteArray &line : channel_.replyLines()) {
                const auto c = parseCallStatus(line);
                if (c && c->outgoing && c->voice) {
                    call = c;
                    break;
                }
            }
            if (call && call->state == CallStatus::State::Active) {
                run->job->then(answered(run, rest));
                return Wait::next();
            }
            // Gone without a result code, or ringing past its time.
            if (!call || clock_.elapsedMs() >= run->deadline) {
                run->end = CellularEnd::NoAnswer;
                return Wait::fail(Outcome::result(ModemLine::Code::NoAnswer));
            }
            run->job->then(answerRound(run, rest));
            return Wait::next();
        },
    };
}

}  // namespace klaxor
