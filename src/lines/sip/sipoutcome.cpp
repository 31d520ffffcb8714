#include "lines/sip/sipoutcome.h"

namespace klaxor {

namespace {

// The far end's words reach the log: printable, on one line, short.
QString cleanPhrase(QStringView phrase) {
    QString out;
    for (const QChar c : phrase) {
        if (out.size() >= SipOutcome::kMaxPhrase) break;
        out += c.isPrint() ? c : QChar(u' ');
    }
    return out.simplified();
}

}  // namespace

SipOutcome SipOutcome::of(int status, QStringView phrase, bool challenged) {
    SipOutcome o;
    o.status = status;
    o.phrase = cleanPhrase(phrase);
    switch (status) {
    case 486:
    case 600: o.kind = Kind::Busy; return o;
    case 404:
    case 484:
    case 604: o.kind = Kind::NotReachable; return o;
    case 401:
    case 407: o.kind = challenged ? Kind::AuthenticationFailed : Kind::Challenged; return o;
    default: break;
    }
    if (status >= 100 && status < 200)
        o.kind = Kind::Pending;
    else if (status >= 200 && status < 300)
        o.kind = Kind::Answered;
    else
        o.kind = Kind::Failed;  // 3xx (not followed), 4xx-6xx, and codes no SIP has
    return o;
}

Phrase SipOutcome::reason() const {
    constexpr const char *context = "klaxor::SipOutcome";
    switch (kind) {
    case Kind::Pending:
    case Kind::Answered:
    case Kind::Challenged: break;
    case Kind::Busy: return Phrase::translated(context, QT_TRANSLATE_NOOP("klaxor::SipOutcome", "busy"));
    case Kind::NoAnswer: return Phrase::translated(context, QT_TRANSLATE_NOOP("klaxor::SipOutcome", "no answer"));
    case Kind::NotReachable:
        return Phrase::translated(context, QT_TRANSLATE_NOOP("klaxor::SipOutcome", "not reachable"));
    case Kind::AuthenticationFailed:
        return Phrase::translated(context, QT_TRANSLATE_NOOP("klaxor::SipOutcome", "authentication failed"));
    case Kind::Failed:
        return Phrase::translated(context, QT_TRANSLATE_NOOP("klaxor::SipOutcome", "SIP %1 %2"))
            .arg(QString::number(status), phrase)
            .trimmed();
    }
    return {};
}

}  // namespace klaxor
