#pragma once
// The SIP stack's outgoing calls, for paging: an INVITE with Klaxor's offer,
// its answers, the RTP stream the call sends, and the call's end (BYE, or
// CANCEL before the answer). Like the SipStack, it runs libre's loop on a
// thread of its own: every call below is handed to that thread as work and
// returns at once, every Sink call comes from that thread. It times nothing
// of Klaxor's: the dial time-out, the pause, the keying's packets are the
// caller's, on its clock; libre times only SIP's own retransmissions.

#include "lines/sip/rtpplan.h"
#include "lines/sip/sipstack.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace klaxor {

struct SipDialOrder {
    QString target;    // the Request-URI: "sip:5551234@pbx.example"
    QString from;      // the account's address of record
    QString authUser;  // empty: the address's user
    QString password;  // answers one challenge a realm; never logged
    // The SDP offer for the RTP stream's local address and port; called on
    // the stack's thread, so a plain function of its arguments.
    std::function<QByteArray(const QString &address, quint16 port)> offer;
};

// What became of an outgoing call, as the stack saw it.
struct SipCallEvent {
    enum class Kind {
        Progress,  // a provisional answer (status)
        Answered,  // a 2xx, acknowledged; body the answer's SDP
        Closed,    // a final refusal (status, phrase), an error (error), or the far end's BYE
        Gone,      // nothing of the call is left on the wire: its BYE or CANCEL answered, or given up
    };
    Kind kind = Kind::Progress;
    int status = 0;         // 0: none (an error, a BYE)
    QString phrase;         // the status line's reason phrase
    int error = 0;          // an errno when no answer came (ETIMEDOUT, ECONNREFUSED)
    int challenges = 0;     // the 401s and 407s met (the first is answered)
    bool byFarEnd = false;  // Closed by the far end's BYE
    QByteArray body;
};

// Called from the stack's thread.
class SipDialerSink {
public:
    virtual ~SipDialerSink() = default;
    virtual void callEvent(quint64 call, const SipCallEvent &event) = 0;
    // libre's debug output and, with trace set, the messages (secrets masked).
    virtual void trace(const QString &line) = 0;
};

class SipDialer {
public:
    using Sink = SipDialerSink;

    virtual ~SipDialer() = default;
    // Starts the thread on the settings' transport and local address, on a
    // port of its own (settings.localPort; 0 for any); false and why when
    // that cannot be done. No registration: a challenge to the INVITE is
    // answered with the order's credentials.
    virtual bool start(const SipSettings &settings, QString *why) = 0;
    // Sends the INVITE; call names it in every event after.
    virtual void dial(quint64 call, const SipDialOrder &order) = 0;
    // Sends packets on the call's RTP stream to the address and port its
    // answer named; nothing for a call not answered, or ended.
    virtual void send(quint64 call, const QString &address, quint16 port, const QList<RtpPacket> &packets) = 0;
    // Ends the call: CANCEL before the answer, BYE after; Gone follows.
    virtual void hangUp(quint64 call) = 0;
    // Ends the thread, after a bounded wait for the BYE or CANCEL of a call
    // still up; no Sink call after it returns.
    virtual void stop() = 0;
};

}  // namespace klaxor
