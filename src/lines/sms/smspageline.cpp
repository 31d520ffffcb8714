/*
 * Sends a page as a text message through the cellular line's script. start() composes the text,
 * encodes it into parts and hands them over; the script's outcome goes through judged() to
 * finish(), which reports it and frees the line. running_ marks the line as taken from acceptance
 * until finish(), and refusals made while it is idle take the same way out, through the event
 * loop.
 */
#include "smspageline.h"

#include "core/logging.h"
#include "modem/smspdu.h"

#include <QTime>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

Phrase text(const char *source, int n = -1) { return Phrase::translated("klaxor::SmsPageLine", source, n); }

PageResult failure(PageResult::Reason reason, const Phrase &said, int code = 0) {
    PageResult r;
    r.reason = reason;
    r.said = said;
    r.code = code;
    return r;
}

}  // namespace

SmsPageLine::SmsPageLine(Clock &clock, ModemChannel &channel, CellularLine &cellular,
                         std::function<Settings()> settings, QObject *parent)
    : PageLine(parent), clock_(clock), channel_(channel), cellular_(cellular), settings_(std::move(settings)) {}

SmsPageLine::~SmsPageLine() {
    *alive_ = false;
    // alive_ is already false here, so a callback set off by this cancel returns before it touches
    // the object being destroyed.
    job_.cancel();
}

// Drops the separators people write and gives an empty string for what a text cannot be sent to:
// "+49 (30) 12-34" becomes "+49301234", while "12,3" or a lone "+" gives nothing.
QString SmsPageLine::smsNumber(const QString &number) {
    QString out;
    for (qsizetype i = 0; i < number.size(); ++i) {
        const QChar c = number.at(i);
        if (c == u' ' || c == u'-' || c == u'.' || c == u'(' || c == u')') continue;
        // isDigit() also accepts digits of other scripts, hence the ASCII bound. A plus counts
        // only before the first digit kept, so "12+3" is refused.
        if ((c.isDigit() && c.unicode() < 0x80) || (c == u'+' && out.isEmpty())) {
            out += c;
            continue;
        }
        return {};  // a pause, a tone or a letter: no number a text can go to
    }
    return out == u"+" ? QString() : out;
}

Phrase SmsPageLine::refusal() const {
    if (running_) return text(QT_TRANSLATE_NOOP("klaxor::SmsPageLine", "a text is being sent"));
    return cellular_.refusal();
}

void SmsPageLine::start(const PageOrder &order) {
    const auto refuse = [this](const PageResult &r) {
        // finished() never comes from inside start().
        running_ = true;
        // running_ has to be set by now, as finish() returns without a word when it is not.
        QMetaObject::invokeMethod(
            this, [this, r] { finish(r); }, Qt::QueuedConnection);
    };
    if (running_) {
        // This bypasses finish(), which would clear running_ and drop the job of the text still
        // being sent. It emits no freed() either, since the line stays taken.
        PageResult busy = failure(PageResult::Reason::NotSent, refusal());
        QMetaObject::invokeMethod(
            this, [this, busy] { emit finished(busy); }, Qt::QueuedConnection);
        return;
    }
    // The cellular line's own reason is passed on; whether the channel is open only decides
    // between Refused and Closed.
    if (const Phrase why = cellular_.refusal(); !why.isEmpty())
        return refuse(failure(channel_.isOpen() ? PageResult::Reason::Refused : PageResult::Reason::Closed, why));
    const Settings settings = settings_();
    // A number in the settings overrides the order's; one of only spaces counts as unset.
    const QString number = smsNumber(settings.number.trimmed().isEmpty() ? order.number : settings.number);
    // A locale's narrow or no-break space in the time would make the whole text UCS-2.
    // Hours and minutes, as the user's language writes them (the C locale's short form has seconds).
    QString form = locale_.timeFormat(QLocale::ShortFormat);
    form.remove(QStringLiteral(":ss"));
    QString time = locale_.toString(clock_.now().time(), form);
    time.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    SmsTextParts parts{messageFor(order), order.caller, order.callerName, time};
    lastText_ = composeSmsText(settings.templ, parts);
    // A part limit below 1 counts as 1. The reference moves on even when the text is then refused,
    // so two texts in a row do not share one.
    const SmsMessage sms = SmsEncoder::encode(number, lastText_, qMax(1, settings.parts), reference_++);
    // Checked before ok(), so that a bad number is reported as such and not as "nothing to send".
    if (sms.error == SmsMessage::Error::BadNumber || number.isEmpty())
        return refuse(failure(PageResult::Reason::InvalidNumber,
                              text(QT_TRANSLATE_NOOP("klaxor::SmsPageLine", "no number a text can go to"))));
    if (!sms.ok())
        return refuse(
            failure(PageResult::Reason::Refused, text(QT_TRANSLATE_NOOP("klaxor::SmsPageLine", "nothing to send"))));
    // A text over the part limit is still sent, shortened, and the user is told.
    if (sms.cut) {
        const int n = int(sms.parts.size());
        emit told(text(QT_TRANSLATE_N_NOOP("klaxor::SmsPageLine", "Text cut to %1 part(s)"), n).arg(n).padded(2), {});
    }
    qCDebug(lcModem).noquote() << u"text page of %1 part(s)"_s.arg(sms.parts.size());
    // Set before the signals, so a listener that asks refusal() during them finds the line busy.
    running_ = true;
    emit stepped(Step::Dialling);
    // Nothing answers a text: it goes out at once.
    emit stepped(Step::Answered);
    // The callback may come after this object is gone, so it checks this token before using any
    // member.
    std::weak_ptr<bool> alive = alive_;
    job_ = cellular_.script().smsPage(sms.parts, [this, alive](const CellularOutcome &o) {
        if (alive.expired() || !*alive.lock()) return;
        finish(judged(o));
    });
}

PageResult SmsPageLine::judged(const CellularOutcome &o) const {
    using R = PageResult::Reason;
    // Ends that belong to texts or the network are settled first; the others are judged by how the
    // channel's exchange ended.
    switch (o.end) {
    case CellularEnd::Done: {
        PageResult r;
        r.made = true;
        return r;
    }
    case CellularEnd::SmsRefused: {
        const Phrase reason = o.channel.reason();
        const Phrase meaning = o.meaning();
        const Phrase said =
            meaning.isEmpty() ? reason : text(QT_TRANSLATE_NOOP("klaxor::SmsPageLine", "%1 (%2)")).arg(reason, meaning);
        // A negative error becomes code 0.
        return failure(R::Refused, said, qMax(0, o.error()));
    }
    case CellularEnd::NoNetwork: return failure(R::NotReachable, o.channel.reason());
    default: break;
    }
    switch (o.channel.end) {
    case Outcome::End::NoReply: return failure(R::NoReply, o.channel.reason());
    case Outcome::End::NotSent: return failure(R::NotSent, o.channel.reason());
    case Outcome::End::Lost: return failure(R::Lost, o.channel.reason());
    case Outcome::End::Closed: return failure(R::Closed, o.channel.reason());
    case Outcome::End::Switched: return failure(R::Switched, o.channel.reason());
    case Outcome::End::Cancelled: return failure(R::Cancelled, {});
    case Outcome::End::InvalidNumber: return failure(R::InvalidNumber, o.channel.reason());
    // The modem did answer, but the script did not end as Done, so this counts as refused below,
    // with the error code if there is one.
    case Outcome::End::Result:
    case Outcome::End::Ok: break;
    }
    return failure(R::Refused, o.channel.reason(), qMax(0, o.error()));
}

// Only the first call for a page has an effect. running_ is cleared before the signals, so their
// listeners no longer see this text as being sent, and freed() comes last, after the result.
void SmsPageLine::finish(const PageResult &result) {
    if (!running_) return;
    running_ = false;
    job_ = {};
    if (result.ok()) emit stepped(Step::Made);
    emit finished(result);
    emit freed();
}

void SmsPageLine::release() {
    if (!running_) return;
    // If cancelling calls back at once, finish() has already run and running_ is false below, so
    // the page is not reported twice.
    job_.cancel();
    // A job not yet on the line ends without a word.
    if (running_) finish(failure(PageResult::Reason::Cancelled, {}));
}

}  // namespace klaxor
