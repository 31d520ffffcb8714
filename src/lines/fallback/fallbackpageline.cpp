#include "fallbackpageline.h"

namespace klaxor {

namespace {

Phrase text(const char *source) { return Phrase::translated("klaxor::FallbackPageLine", source); }

}  // namespace

FallbackPageLine::FallbackPageLine(PageLine &first, PageLine &second, int attempts, QObject *parent)
    : PageLine(parent), first_(first), second_(second), carrier_(&first), attempts_(attempts) {
    connect(&first_, &PageLine::stepped, this, [this](Step s) {
        if (phase_ == Phase::First) emit stepped(s);
    });
    connect(&first_, &PageLine::finished, this, &FallbackPageLine::firstFinished);
    connect(&first_, &PageLine::freed, this, &FallbackPageLine::firstFreed);
    connect(&second_, &PageLine::stepped, this, [this](Step s) {
        if (phase_ == Phase::Second) emit stepped(s);
    });
    connect(&second_, &PageLine::finished, this, [this](const PageResult &r) {
        if (phase_ != Phase::Second) return;
        PageResult result = r;
        // Failed too: the reason is the first line's, which the page was for, and the second's.
        if (!r.ok() && !r.made && r.reason != PageResult::Reason::Cancelled)
            result.said = text(QT_TRANSLATE_NOOP("klaxor::FallbackPageLine", "%1; on %2: %3"))
                              .arg(firstResult_.said, second_.kind(), r.said);
        emit finished(result);
    });
    connect(&second_, &PageLine::freed, this, [this] {
        if (phase_ != Phase::Second) return;
        phase_ = Phase::Idle;
        emit freed();
    });
    for (PageLine *line : {&first_, &second_}) connect(line, &PageLine::told, this, &PageLine::told);
    connect(&first_, &PageLine::readinessChanged, this, &PageLine::readinessChanged);
}

Phrase FallbackPageLine::refusal() const {
    Phrase first = first_.refusal();
    if (first_.readiness() == Readiness::NotYet) return first;
    if (first.isEmpty() || second_.refusal().isEmpty()) return {};
    return first;
}

void FallbackPageLine::start(const PageOrder &order) {
    order_ = order;
    released_ = false;
    pending_ = false;
    carrier_ = &first_;
    phase_ = Phase::First;
    // The message made as it is keyed, by whichever line keys it.
    for (PageLine *line : {&first_, &second_}) line->setMessageMaker([this] { return messageFor(order_); });
    first_.start(order);
}

void FallbackPageLine::firstFinished(const PageResult &result) {
    if (phase_ != Phase::First) return;
    const bool last = order_.attempt >= attempts_;
    if (result.ok() || result.made || released_ || result.reason == PageResult::Reason::Cancelled || !last ||
        order_.kind == PageOrder::Kind::Test || order_.kind == PageOrder::Kind::PhoneTest) {
        emit finished(result);
        return;
    }
    // Not told as failed: the page is not over. The second line waits for the first to be free.
    firstResult_ = result;
    pending_ = true;
    phase_ = Phase::Waiting;
}

void FallbackPageLine::firstFreed() {
    if (phase_ == Phase::First) {
        phase_ = Phase::Idle;
        emit freed();
        return;
    }
    if (phase_ != Phase::Waiting) return;
    pending_ = false;
    if (released_) {
        phase_ = Phase::Idle;
        PageResult cancelled;
        cancelled.reason = PageResult::Reason::Cancelled;
        emit finished(cancelled);
        emit freed();
        return;
    }
    phase_ = Phase::Second;
    carrier_ = &second_;
    emit told(text(QT_TRANSLATE_NOOP("klaxor::FallbackPageLine", "Page failed on %1 (%2): paging on %3"))
                  .arg(first_.kind(), firstResult_.said, second_.kind())
                  .padded(2),
              QStringLiteral("page"));
    second_.start(forSecond(order_));
}

PageOrder FallbackPageLine::forSecond(const PageOrder &order) const {
    PageOrder o = order;
    if (second_.kind() == u"sms")
        o.kind = PageOrder::Kind::Text;
    else if (o.kind == PageOrder::Kind::Text)
        o.kind = PageOrder::Kind::Message;
    o.attempt = 1;
    return o;
}

void FallbackPageLine::release() {
    released_ = true;
    switch (phase_) {
    case Phase::First: first_.release(); return;
    case Phase::Second: second_.release(); return;
    case Phase::Waiting: first_.release(); return;  // its freed() ends the page, cancelled
    case Phase::Idle: return;
    }
}

}  // namespace klaxor
