/*
 * Keeps one SipLine and passes its signals on as those of a call source. load() reads the settings
 * into start(), which leaves an unchanged running line alone and otherwise starts it with the new
 * ones. Later health changes come through lineHealth(), which signals only real changes. A failed
 * start is reported by start() itself, with the line's last log phrase as the reason.
 */
#include "sipsource.h"

#include "core/said.h"
#include "settings/store.h"

#include <QRegularExpression>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

// The text of a Reason header ("SIP;cause=200;text=\"Call completed elsewhere\"").
QString reasonText(const QString &reason) {
    // Captures what stands between the quotes; a header without a quoted text gives an empty
    // string.
    static const QRegularExpression text(u"text\\s*=\\s*\"([^\"]*)\""_s, QRegularExpression::CaseInsensitiveOption);
    return CallerId::cleanText(text.match(reason).captured(1).toUtf8());
}

}  // namespace

SipSource::SipSource(Clock &clock, QObject *parent) : CallSource(parent), line_(clock) {
    connect(&line_, &SipLine::callBegan, this, [this](const SipCaller &caller) {
        emit callBegan(caller.callId);
        emit callerKnown(caller.callId, callerOf(caller));
    });
    connect(&line_, &SipLine::callEnded, this,
            [this](const QString &id, SipLine::Ended how, int cause, const QString &reason) {
                // RFC 3326: cause 200, "call completed elsewhere".
                if (how == SipLine::Ended::Cancelled && cause == 200) emit answeredElsewhere(id, reasonText(reason));
                emit callEnded(id);
            });
    connect(&line_, &SipLine::healthChanged, this,
            [this](SipLine::Health health, int, const QString &why) { lineHealth(health, why); });
    // Every SIP text is a log label of two spaces.
    connect(&line_, &SipLine::logLine, this, [this](const Phrase &line, const QString &word) {
        // Kept because a failed start() takes its reason from the last phrase logged.
        lastSaid_ = line;
        emit told(line.padded(2), word);
    });
}

SipSource::~SipSource() {
    // Its listeners may be gone already.
    blockSignals(true);
    stop();
}

QString SipSource::kind() const { return u"sip"_s; }

CallSource::Health SipSource::health() const { return health_; }

void SipSource::load(SettingsStore &store) { start(SipLine::configFrom(store)); }

void SipSource::start(const SipLine::Config &config) {
    if (config.stack.aor.isEmpty()) return stop();
    // running_ is set only by a start that worked, and a later registration failure does not clear
    // it, so the same settings then restart nothing.
    if (running_ && *running_ == config) return;
    running_.reset();
    // Otherwise a failed start could show a phrase from an earlier run as its reason.
    lastSaid_.clear();
    if (line_.start(config)) {
        running_ = config;
        return;
    }
    // Said by the line: the plugin missing, a port taken, a CA file unread.
    health_ = Health::Down;
    why_ = lastSaid_;
    emit healthChanged(health_);
}

void SipSource::stop() {
    running_.reset();
    // If the line reports Off while stopping, lineHealth() has already announced it, and the check
    // below prevents a second signal.
    line_.stop();
    if (health_ == Health::Off) return;
    health_ = Health::Off;
    why_.clear();
    emit healthChanged(health_);
}

void SipSource::lineHealth(SipLine::Health health, const QString &why) {
    Health now = Health::Off;
    Phrase reason;
    switch (health) {
    case SipLine::Health::Off: now = Health::Off; break;
    case SipLine::Health::Starting: now = Health::Starting; break;
    case SipLine::Health::Listening:
    case SipLine::Health::Registered: now = Health::Up; break;
    case SipLine::Health::Failed:
        now = Health::Down;
        reason = said(Said::SipRegistrationFailed).arg(why);
        break;
    case SipLine::Health::AuthFailed:
        now = Health::Down;
        reason = said(Said::SipAuthFailed).arg(why);
        break;
    case SipLine::Health::Unreachable:
        now = Health::Down;
        reason = said(Said::SipNotReached).arg(why);
        break;
    }
    // Listening followed by Registered is Up twice with no reason, so nothing is sent; Down with a
    // new reason still is.
    if (now == health_ && reason == why_) return;
    health_ = now;
    why_ = reason;
    emit healthChanged(health_);
}

CallerId SipSource::callerOf(const SipCaller &caller) {
    CallerId id;
    // Returns before the name is read, so a withheld caller shows neither name nor number.
    if (caller.withheld) {
        id.kind = CallerId::Number::Private;
        return id;
    }
    id.name = CallerId::cleanText(caller.name.toUtf8());
    if (!caller.number.isEmpty()) {
        id.kind = CallerId::Number::Known;
        id.number = caller.number;
    }
    return id;
}

}  // namespace klaxor
