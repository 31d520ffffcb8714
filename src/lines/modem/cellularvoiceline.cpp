#include "cellularvoiceline.h"

#include <QPointer>

namespace klaxor {

namespace {

Phrase text(const char *source) { return Phrase::translated("klaxor::CellularVoiceLine", source); }

PageResult failure(PageResult::Reason reason, const Phrase &said, int code = 0) {
    PageResult r;
    r.reason = reason;
    r.said = said;
    r.code = code;
    return r;
}

// "+CME ERROR: 4 (operation not supported)", or the channel's reason.
Phrase withMeaning(const CellularOutcome &o) {
    Phrase reason = o.channel.reason();
    const Phrase meaning = o.meaning();
    if (reason.isEmpty() || meaning.isEmpty()) return reason;
    return text(QT_TRANSLATE_NOOP("klaxor::CellularVoiceLine", "%1 (%2)")).arg(reason, meaning);
}

}  // namespace

CellularVoiceLine::CellularVoiceLine(ModemChannel &channel, CellularLine &cellular, QObject *parent)
    : PageLine(parent), channel_(channel), cellular_(cellular) {}

CellularVoiceLine::~CellularVoiceLine() {
    *alive_ = false;
    job_.cancel();
    barrier_.cancel();
}

Phrase CellularVoiceLine::refusal() const {
    if (running_) return text(QT_TRANSLATE_NOOP("klaxor::CellularVoiceLine", "a call is on the line"));
    return cellular_.refusal();
}

PageResult CellularVoiceLine::judged(const CellularOutcome &o, bool phone) {
    using R = PageResult::Reason;
    const int code = qMax(0, o.error());
    switch (o.end) {
    case CellularEnd::Done: {
        PageResult r;
        r.made = true;
        return r;
    }
    case CellularEnd::NoAnswer:
        // A phone is rung for its time: not answered is what it was for.
        if (phone) {
            PageResult r;
            r.made = true;
            return r;
        }
        return failure(R::NoAnswer, o.channel.end == Outcome::End::Result ? o.channel.reason() : Phrase());
    case CellularEnd::Busy: return failure(R::Busy, o.channel.reason());
    case CellularEnd::NoNetwork: return failure(R::NotReachable, withMeaning(o), code);
    case CellularEnd::InvalidNumber:
        return failure(R::InvalidNumber, Outcome::failed(Outcome::End::InvalidNumber).reason());
    case CellularEnd::CallEnded: return failure(R::NoCarrier, withMeaning(o), code);
    case CellularEnd::DialRefused:
    case CellularEnd::NoSim:
    case CellularEnd::SimLocked:
    case CellularEnd::PinNeeded:
    case CellularEnd::PinInvalid:
    case CellularEnd::PinWrong:
    case CellularEnd::PinTriesUsed:
    case CellularEnd::SmsRefused:
    case CellularEnd::NotCellular: return failure(R::Refused, withMeaning(o), code);
    case CellularEnd::Channel: break;
    }
    switch (o.channel.end) {
    case Outcome::End::NoReply: return failure(R::NoReply, o.channel.reason());
    case Outcome::End::NotSent: return failure(R::NotSent, o.channel.reason());
    case Outcome::End::Lost: return failure(R::Lost, o.channel.reason());
    case Outcome::End::Closed: return failure(R::Closed, o.channel.reason());
    case Outcome::End::Switched: return failure(R::Switched, o.channel.reason());
    case Outcome::End::Cancelled: return failure(R::Cancelled, {});
    case Outcome::End::InvalidNumber: return failure(R::InvalidNumber, o.channel.reason());
    case Outcome::End::Result:
    case Outcome::End::Ok: break;
    }
    return failure(R::Refused, withMeaning(o), code);
}

void CellularVoiceLine::start(const PageOrder &order) {
    if (running_) {
        const PageResult busy = failure(PageResult::Reason::NotSent, refusal());
        QMetaObject::invokeMethod(
            this, [this, busy] { emit finished(busy); }, Qt::QueuedConnection);
        return;
    }
    running_ = true;
    answered_ = false;
    if (const Phrase why = cellular_.refusal(); !why.isEmpty()) {
        const PageResult r = failure(channel_.isOpen() ? PageResult::Reason::Refused : PageResult::Reason::Closed, why);
        // finished() never comes from inside start().
        QMetaObject::invokeMethod(
            this,
            [this, r] {
                running_ = false;
                emit finished(r);
                emit freed();
            },
            Qt::QueuedConnection);
        return;
    }
    const bool phone = order.kind == PageOrder::Kind::Phone || order.kind == PageOrder::Kind::PhoneTest;
    CellularScript::VoicePage page;
    // Digits and the signs a cellular dial takes; a pager's pauses are none of them.
    for (const QChar c : order.number)
        if (c != u' ' && c != u'-') page.number += c;
    page.pageSeconds = order.pauseSeconds;
    page.message = phone ? QString() : messageFor(order);
    if (phone) page.answerMs = qint64(order.ringSeconds * 1000);
    std::weak_ptr<bool> alive = alive_;
    page.answered = [this, alive] {
        if (alive.expired() || !*alive.lock()) return;
        answered_ = true;
        emit stepped(Step::Answered);
    };
    emit stepped(Step::Dialling);
    job_ = cellular_.script().voicePage(page, [this, alive, phone](const CellularOutcome &o) {
        if (!alive.expired() && *alive.lock()) done(o, phone);
    });
}

void CellularVoiceLine::done(const CellularOutcome &o, bool phone) {
    if (!running_) return;
    PageResult r = judged(o, phone);
    // Keyed (or rung) before what failed: the page counts as made.
    if (!r.ok() && answered_ && r.reason != PageResult::Reason::Cancelled && r.reason != PageResult::Reason::NoCarrier)
        r.made = true;
    job_ = {};
    if (r.ok() || r.made) emit stepped(Step::Made);
    // A call was up: it is hung up (a dial refused is hung up too, unsaid).
    if (answered_ || r.ok() || r.made) emit stepped(Step::HangingUp);
    emit finished(r);
    freeAfterHangUp();
}

void CellularVoiceLine::freeAfterHangUp() {
    // The hang-up a failure queued goes first: a job after it marks its end.
    std::weak_ptr<bool> alive = alive_;
    const auto free = [this, alive] {
        if (alive.expired() || !*alive.lock() || !running_) return;
        running_ = false;
        barrier_ = {};
        emit freed();
    };
    if (!channel_.isOpen()) return free();
    barrier_ = channel_.enqueue(std::make_unique<ModemJob>(ModemJob::Kind::HangUp, QList<ModemJob::Step>{}, free,
                                                           [free](const Outcome &) { free(); }));
}

void CellularVoiceLine::release() {
    // Its end hangs up (AT+CHUP, then ATH), as any failure after the dial
    // does, and freed() follows that; a hang-up under way is awaited as it is.
    if (running_ && !job_.ended()) job_.cancel();
}

}  // namespace klaxor
