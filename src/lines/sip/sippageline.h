#pragma once
// Paging over SIP: dials the pager's address, and once the far end answers
// waits the pause, keys the message (RFC 4733 telephone events, or the
// keys' tones in the audio where the answer takes no events), waits a
// moment and hangs up; G.711 silence goes out the whole time the call is
// up. Phone mode lets the phone ring and cancels. The dial time-out, the
// pause, the keying's packets and the ring are timed here on the clock
// seam; the SIP stack's plugin (its own thread) only sends and hears.

#include "lines/pageline.h"
#include "lines/sip/rtpplan.h"
#include "lines/sip/sdp.h"
#include "lines/sip/sipdialer.h"

#include <memory>
#include <optional>

namespace klaxor {

class Clock;
class SettingsStore;
class Timer;

class SipPageLine : public PageLine {
    Q_OBJECT
public:
    struct Config {
        SipSettings stack;     // the account; localPort 0 takes any
        QString dialTemplate;  // "sip:{number}@host[:port]"; empty: the number at the registrar's domain
        bool operator==(const Config &) const = default;
    };
    enum class State {
        Idle,
        Dialling,   // the INVITE out, no answer yet (Phone: ringing)
        Pausing,    // answered: the pause before the keys
        Keying,     // the keys going out, and the wait after them
        HangingUp,  // the BYE or CANCEL out, its answer awaited
    };
    static constexpr qint64 kAfterKeysMs = 1000;   // the wait from the last key to the hang-up
    static constexpr qint64 kHangUpWaitMs = 5000;  // for the BYE's or CANCEL's answer
    static constexpr qint64 kTestPauseMs = 10'000;
    static constexpr const char *kTestKeys = "123";

    static Config configFrom(SettingsStore &store);
    // The Request-URI for a number; empty when the number cannot be dialled
    // or the template names no {number}.
    static QString target(const Config &config, const QString &number);

    explicit SipPageLine(Clock &clock, QObject *parent = nullptr);
    ~SipPageLine() override;

    // Loads the plugin and starts its stack; false when it cannot, and
    // refusal() says why.
    bool open(const Config &config);
    void close();

    QString kind() const override;
    Phrase refusal() const override;
    void start(const PageOrder &order) override;
    void release() override;
    bool holdsLine() const override { return state_ != State::Idle; }

    State state() const { return state_; }
    // The call's answer, once answered; the keys went as telephone events.
    const std::optional<sdp::Answer> &answer() const { return answer_; }
    bool keysAsEvents() const { return asEvents_; }
    // The RTP packets handed to the stack for this call so far.
    qint64 packetsSent() const { return packetsSent_; }
    // The far end said the call rings (a provisional answer past 100).
    bool rung() const { return rung_; }
    // Keys still to go out (the wait after them not counted).
    bool keysPending() const { return plan_ && (state_ == State::Pausing || plan_->keying()); }

private:
    class Sink;
    void onEvent(quint64 call, const SipCallEvent &event);
    void answered(const QByteArray &body);
    void refuse(const PageResult &result);
    void keyNow();
    void sendDue();
    void hangUp(const PageResult &result);
    void fail(PageResult::Reason reason, const Phrase &said, int code = 0);
    void down();
    void stopTimers();

    Clock &clock_;
    Config config_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<SipDialer> dialer_;
    Phrase notOpen_;
    State state_ = State::Idle;
    PageOrder order_;
    quint64 call_ = 0;
    int generation_ = 0;
    bool finishedSent_ = false;
    bool made_ = false;
    bool asEvents_ = false;
    bool rung_ = false;
    qint64 packetsSent_ = 0;
    std::optional<sdp::Answer> answer_;
    std::optional<RtpPlan> plan_;
    Timer *dialTimer_;
    Timer *pauseTimer_;
    Timer *keysTimer_;
    Timer *mediaTimer_;
    Timer *hangUpTimer_;
};

}  // namespace klaxor
