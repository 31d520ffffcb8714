#pragma once
// A SIP line as a call source: an account registered with a provider or a
// PBX, or direct calls from listed peers, over the SIP stack's plugin
// (loaded at start(), never unloaded). It rings along with the other phones
// and never answers. What Klaxor times is timed here, on the clock seam:
// registering again after a loss (1 s doubling to 60 s), the keep-alives,
// the ring limit and the optional early decline.

#include "core/said.h"
#include "lines/sip/sipstack.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>

namespace klaxor {

class Clock;
class SettingsStore;
class Timer;

class SipLine : public QObject {
    Q_OBJECT
public:
    struct Config {
        SipSettings stack;
        int ringLimitSecs = 600;  // a call never answered ends with 480 after this
        int declineSecs = 0;      // 0: never; else 480 after this, for voicemail
        int keepAliveSecs = 25;
        bool operator==(const Config &) const = default;
    };
    // The line's health: the registration's, or listening for direct calls.
    enum class Health { Off, Starting, Listening, Registered, Failed, AuthFailed, Unreachable };
    enum class Ended { Cancelled, Bye, RingLimit, Declined, Stopped };

    // The SIP settings of the store; the contact's user part is made (and
    // saved) on first use. Empty stack.aor: no SIP line.
    static Config configFrom(SettingsStore &store);
    // The contact user part kept in the store, made and saved when missing:
    // random, so that no scanner can guess the address calls are sent to.
    static QString contactUser(SettingsStore &store);

    explicit SipLine(Clock &clock, QObject *parent = nullptr);
    ~SipLine() override;

    // Starts the line; false when the plugin or the settings cannot be used
    // (said in the log).
    bool start(const Config &config);
    void stop();

    Health health() const { return health_; }
    int healthCode() const { return healthCode_; }
    // The back-off's next wait, for tests: -1 when none is due.
    qint64 retryDueMs() const;
    qint64 retryWaitMs() const { return backoffMs_; }
    // An OPTIONS keep-alive is out, not yet answered.
    bool keepAliveAwaited() const { return keepAliveOut_; }
    int ringing() const { return int(calls_.size()); }
    // INVITEs refused as not meant for this line, since start().
    int notCalls() const { return notCalls_; }

signals:
    void callBegan(const klaxor::SipCaller &caller);
    // cause and reason: a CANCEL's Reason (cause 200: answered elsewhere).
    void callEnded(const QString &callId, klaxor::SipLine::Ended how, int cause, const QString &reason);
    void healthChanged(klaxor::SipLine::Health health, int code, const QString &why);
    // A log line; word is "sip-lost" on the first line of a loss (the first
    // registration failing is one) and "sip-back" on the registration that
    // ends it, else empty.
    void logLine(const klaxor::Phrase &line, const QString &word);

private:
    class Sink;
    friend class Sink;
    bool loadPlugin();
    void onRegistration(SipStack::Registration state, int code, const QString &why);
    void onCallBegan(const SipCaller &caller);
    void onCallEnded(const QString &callId, SipStack::Ended how, int cause, const QString &reason);
    void onRefused(SipStack::Refused why, const QString &from);
    void setHealth(Health health, int code, const QString &why);
    void retryLater();
    void sendKeepAlive();
    void endRinging(const QString &callId, Ended how);
    void sayNotCalls();
    void say(const Phrase &line) { emit logLine(line, {}); }
    // A line about the registration: down or up again.
    void sayHealth(const Phrase &line, bool down);

    Clock &clock_;
    Config config_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<SipStack> stack_;
    Health health_ = Health::Off;
    int healthCode_ = 0;
    Timer *retryTimer_;
    Timer *keepAliveTimer_;
    Timer *notCallTimer_;
    qint64 backoffMs_ = 1000;
    qint64 retryDueAt_ = -1;
    struct Ringing {
        Timer *limit = nullptr;
        Timer *decline = nullptr;
    };
    QHash<QString, Ringing> calls_;
    int generation_ = 0;
    int notCalls_ = 0;
    int notCallsUnsaid_ = 0;
    QString lastRefusedFrom_;
    bool authSaid_ = false;
    bool lost_ = false;  // a loss said, its end not yet
    bool keepAliveOut_ = false;
};

}  // namespace klaxor

Q_DECLARE_METATYPE(klaxor::SipCaller)
