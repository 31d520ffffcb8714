#pragma once
// The SIP stack as the SIP line needs it, behind a plugin so that libre
// (and the TLS library it links) is loaded only when a SIP line is set.
// The stack runs libre's loop on a thread of its own: every call below is
// handed to that thread as work and returns at once, and every Sink call
// comes from that thread (the sink hands it to the main loop). The stack
// times nothing of Klaxor's: when to register again, to send a keep-alive
// or to end a ringing call is the caller's, on its clock.

#include <QString>
#include <QStringList>
#include <QtPlugin>

namespace klaxor {

struct SipSettings {
    enum class Transport { Udp, Tcp, Tls };
    QString aor;        // "sip:klaxor@pbx.example"
    QString authUser;   // empty: the address's user
    QString password;   // never logged
    QString registrar;  // "sip:pbx.example[:port]"; empty: direct calls
    Transport transport = Transport::Udp;
    QString localAddress;  // empty: every address
    int localPort = 5060;
    QStringList peers;    // direct calls: the addresses whose INVITEs count
    QString contactUser;  // the registered contact's user part
    QString caFile;       // TLS: empty for the system's CA paths
    int expiresSecs = 600;
    bool trace = false;  // every message to Sink::trace (secrets masked)
    bool operator==(const SipSettings &) const = default;
};

// Who called, from P-Asserted-Identity, else From.
struct SipCaller {
    QString callId;
    QString number;  // the user part's digits (a leading "+" kept); empty when withheld
    QString name;    // the display name
    bool withheld = false;
};

class SipStack {
public:
    enum class Registration { Registered, Failed, AuthFailed, Unreachable };
    // Why a call ended, as the stack saw it.
    enum class Ended { Cancelled, Bye };
    // Why an INVITE is no call.
    enum class Refused { OtherUser, UnlistedPeer };

    // Called from the stack's thread.
    class Sink {
    public:
        virtual ~Sink() = default;
        // A registration's outcome: code is the status code (0 when none came),
        // why the status line or the error.
        virtual void registration(Registration state, int code, const QString &why) = 0;
        // An INVITE with a Call-ID not seen ringing; it has been answered
        // "100 Trying" and "180 Ringing".
        virtual void callBegan(const SipCaller &caller) = 0;
        // reason: the CANCEL's Reason header, as sent ("SIP;cause=200;text=...").
        virtual void callEnded(const QString &callId, Ended how, int cause, const QString &reason) = 0;
        // An INVITE answered 403 and not a call; from: its source address.
        virtual void refused(Refused why, const QString &from) = 0;
        // An answer (any) to the last OPTIONS keep-alive.
        virtual void alive() = 0;
        // libre's debug output and, with trace set, the messages.
        virtual void trace(const QString &line) = 0;
    };

    virtual ~SipStack() = default;
    // Starts the thread and listens; false and why when the settings cannot
    // be used (the thread is then not started).
    virtual bool start(const SipSettings &settings, QString *why) = 0;
    // Drops any registration and makes it again (no-op without a registrar).
    virtual void registerAgain() = 0;
    // One keep-alive on the registration's flow: CRLF on TCP and TLS,
    // OPTIONS on UDP (answered through Sink::alive()).
    virtual void keepAlive() = 0;
    // Ends a ringing call with a final status (480).
    virtual void endCall(const QString &callId, int code) = 0;
    // Ends the thread; no Sink call after it returns.
    virtual void stop() = 0;
};

class SipDialer;
class SipDialerSink;

class SipStackFactory {
public:
    virtual ~SipStackFactory() = default;
    virtual SipStack *create(SipStack::Sink *sink) = 0;
    // Outgoing calls, for paging (lines/sip/sipdialer.h); null from a
    // plugin that makes none.
    virtual SipDialer *createDialer(SipDialerSink *sink) {
        (void)sink;
        return nullptr;
    }
};

}  // namespace klaxor

#define KLAXOR_SIP_IID "org.klaxor.SipStackFactory/2"
Q_DECLARE_INTERFACE(klaxor::SipStackFactory, KLAXOR_SIP_IID)
