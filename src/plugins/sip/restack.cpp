// The SIP stack over libre. libre's loop runs on a thread of this plugin's
// own, and every libre object is made and used on it: work comes in through
// an mqueue made there, results go out through the Sink. libre times what
// SIP itself needs (retransmissions, the registration's refresh); what
// Klaxor times comes in as work.

#include "lines/sip/sipdialer.h"
#include "lines/sip/sipstack.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

// Both switches must come before re.h is read, since they select declarations inside its headers;
// defined later, they would change nothing there.
#define HAVE_INET6 1
#define USE_OPENSSL 1
#include <re.h>
// re_dbg.h builds its macros from these two names, so they have to be defined before that include.
#define DEBUG_MODULE "klaxorsip"
#define DEBUG_LEVEL 0
#include <re_dbg.h>

namespace klaxor {

namespace {

using namespace Qt::StringLiterals;

// A pl is a pointer and a length into somebody else's buffer, with no terminating NUL. The QString
// is a copy, so it outlives the message or byte array it was read from. A null pointer gives a
// null string.
QString str(const pl &p) { return p.p ? QString::fromUtf8(p.p, qsizetype(p.l)) : QString(); }
QByteArray bytes(const QString &s) { return s.toUtf8(); }

// The port is left out of the text, so the comparison with settings_.peers is by address alone. An
// address that can't be printed gives an empty string.
QString addressOf(const sa &a) {
    char buf[64] = {};
    if (sa_ntop(&a, buf, sizeof buf)) return {};
    return QString::fromLatin1(buf);
}

// Lines of a message for --debug: the start line and the headers that say
// who, what and why; credentials masked.
QStringList traced(const QByteArray &packet) {
    static const QStringList kept{u"via"_s,
                                  u"from"_s,
                                  u"to"_s,
                                  u"call-id"_s,
                                  u"cseq"_s,
                                  u"contact"_s,
                                  u"reason"_s,
                                  u"privacy"_s,
                                  u"expires"_s,
                                  u"p-asserted-identity"_s,
                                  u"www-authenticate"_s,
                                  u"proxy-authenticate"_s,
                                  u"authorization"_s,
                                  u"proxy-authorization"_s};
    // Only the head is read, never the body. A packet with no blank line, or one that is nothing
    // but a double CRLF, gives an empty text and so no lines, and traceMessage() then writes
    // nothing.
    const QString text = QString::fromUtf8(packet.left(packet.indexOf("\r\n\r\n")));
    const QStringList lines = text.split(u"\r\n"_s, Qt::SkipEmptyParts);
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (i == 0) {
            out << line;
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0) continue;
        const QString name = line.left(colon).trimmed().toLower();
        if (!kept.contains(name)) continue;
        // The suffix catches both authorization and proxy-authorization. The header's name stays
        // in the trace, so one can still see that credentials were sent.
        if (name.endsWith(u"authorization"_s))
            out << line.left(colon) + u": ***"_s;
        else
            out << line;
    }
    return out;
}

// Digits of a URI's user part, before any parameter; a leading "+" kept.
QString digitsOf(const QString &user) {
    // "+49 (30) 12-34;x=1" is cut at the semicolon and becomes "+49301234". A user with no digit,
    // such as "anonymous" or a lone "+", gives an empty string, which callerOf() takes as a
    // withheld number.
    const QString part = user.section(u';', 0, 0);
    QString digits;
    for (const QChar c : part)
        if (c.isDigit()) digits += c;
    if (!digits.isEmpty() && part.startsWith(u'+')) digits.prepend(u'+');
    return digits;
}

QString unquoted(QString name) {
    // Quotes go only as a pair, and the size test keeps a lone quote from counting as both ends.
    // Escaped quotes inside are then restored: "Ann \"Bo\" Lee" in quotes becomes Ann "Bo" Lee.
    name = name.trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) name = name.mid(1, name.size() - 2);
    name.replace(u"\\\""_s, u"\""_s);
    return name.trimmed();
}

class ReStack;

// A registration's credentials and how often it was challenged; libre
// holds a reference for as long as the registration lives.
struct RegAuth {
    char *user;
    char *password;
    int challenges;
    // Run by libre's reference counting when the last holder lets go, be it auth_ or the
    // registration. A string that was never filled is null, which mem_deref accepts.
    static void destroy(void *arg) {
        auto *self = static_cast<RegAuth *>(arg);
        mem_deref(self->user);
        mem_deref(self->password);
    }
};

// One ringing call: the INVITE transactions (one per fork) that carry it.
struct Call {
    // Lets onCancel(), which is handed only a Leg, find its way back to the stack.
    ReStack *stack = nullptr;
    QString callId;
    struct Leg {
        Call *call = nullptr;
        // sip_treply takes the address of this pointer and clears it once a final reply has gone
        // out or sending failed. That is why each later reply tests it for null first.
        sip_strans *st = nullptr;
        sip_msg *msg = nullptr;  // referenced
    };
    // Held by pointer because libre keeps each Leg's address as the argument of onCancel(); a
    // vector of plain Legs would move them as it grows.
    std::vector<std::unique_ptr<Leg>> legs;
};

// Public methods run on the caller's thread and only queue work through post(); the private ones
// run on libre's thread, so calls, registration and SIP objects need no lock. start() and stop()
// bracket that thread's life: run() opens everything, loops in re_main() and closes everything.
// The Sink is called on libre's thread, so an implementation has to hand results over to its own
// thread, and must not call stop() from there, as the thread would wait for itself.
class ReStack final : public SipStack {
public:
    explicit ReStack(Sink *sink) : sink_(sink) {}
    ~ReStack() override { stop(); }

    // Blocks until libre's thread has opened its sockets or failed, so the result is final for
    // everything but the registration, which is reported through the Sink. On a stack already
    // running it returns true and the new settings are ignored.
    bool start(const SipSettings &settings, QString *why) override {
        if (thread_) return true;
        // Written before the thread exists and not changed while it runs, so libre's thread can
        // read the settings without a lock.
        settings_ = settings;
        // With a registrar, incoming calls are recognised by the contact user, so there must be
        // one. Without a registrar, the list of peers decides instead.
        if (!settings_.registrar.isEmpty() && settings_.contactUser.isEmpty()) {
            *why = u"no contact user"_s;
            return false;
        }
        std::promise<QString> started;
        auto result = started.get_future();
        // The promise is captured by reference, which holds because run() sets it once on each of
        // its paths and start() waits for that value before leaving.
        thread_.reset(QThread::create([this, &started] { run(started); }));
        thread_->start();
        const QString failed = result.get();
        if (!failed.isEmpty()) {
            // The thread is on its way out already. Waiting for it and clearing thread_ lets
            // start() be tried again.
            join();
            *why = failed;
            return false;
        }
        return true;
    }

    void registerAgain() override {
        post([this] { makeRegistration(); });
    }
    void keepAlive() override {
        post([this] { sendKeepAlive(); });
    }
    // The arguments are captured by value, since the work runs after this call has returned. By
    // then the call may be gone, and finish() ignores an unknown id.
    void endCall(const QString &callId, int code) override {
        post([this, callId, code] { finish(callId, uint16_t(code)); });
    }
    void stop() override {
        if (!thread_) return;
        // re_cancel() has to run on the loop's own thread, so it goes through the queue behind
        // work posted earlier. re_main() then returns and run() goes on to close().
        post([] { re_cancel(); });
        join();
    }

    // libre's callbacks, on its thread.
    static void onWork(int, void *data, void *) {
        // Takes over the function that post() allocated, so it is freed once it has run.
        std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()> *>(data));
        (*work)();
    }
    static void onDebug(int, const char *p, size_t len, void *arg) {
        auto *self = static_cast<ReStack *>(arg);
        const QString line = QString::fromUtf8(p, qsizetype(len)).trimmed();
        if (!line.isEmpty()) self->sink_->trace(line);
    }
    static bool onRequest(const sip_msg *msg, void *arg) { return static_cast<ReStack *>(arg)->request(msg); }
    // Responses nobody waits for are dropped here, unsaid.
    static bool onResponse(const sip_msg *, void *) { return true; }
    static void onTrace(bool tx, enum sip_transp, const struct sa *src, const struct sa *dst, const uint8_t *pkt,
                        size_t len, void *arg) {
        // The packet is copied out of libre's buffer. Incoming messages pass here before libre
        // acts on them, which noteReason() relies on.
        static_cast<ReStack *>(arg)->traceMessage(tx, src, dst,
                                                  QByteArray(reinterpret_cast<const char *>(pkt), qsizetype(len)));
    }
    // Called when libre needs credentials for a challenge. The first finds a count of 0 and gets
    // them; the second finds 1, is refused with EACCES and leaves the count at 2, which
    // registered() recognises by its test for more than 1.
    static int onAuth(char **user, char **password, const char *, void *arg) {
        auto *auth = static_cast<RegAuth *>(arg);
        // The first challenge only: libre would answer a refusal again and again.
        if (auth->challenges++ > 0) return EACCES;
        // libre frees the strings it is given, so it gets copies and RegAuth keeps its own.
        int err = str_dup(user, auth->user);
        err |= str_dup(password, auth->password);
        return err;
    }
    static void onRegistered(int err, const sip_msg *msg, void *arg) {
        static_cast<ReStack *>(arg)->registered(err, msg);
    }
    // A CANCEL on one leg ends the whole call, with all its forks.
    static void onCancel(void *arg) {
        auto *leg = static_cast<Call::Leg *>(arg);
        leg->call->stack->cancelled(leg->call->callId);
    }
    // OpenSSL's own verdict is passed on unchanged: a chain or name that failed stays failed, and
    // the handshake ends there.
    static int onVerifyHost(int ok, X509_STORE_CTX *) { return ok; }
    static void onTlsInfo(const SSL *ssl, int where, int) {
        // SNI, which libre does not send, set as each handshake begins.
        if (!(where & SSL_CB_HANDSHAKE_START)) return;
        // openTls() stores the name only if the registrar is given by name. For a numeric address
        // the lookup gives null and no server name is set, as SNI carries names only.
        auto *host = static_cast<const QByteArray *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), hostIndex()));
        if (host && !host->isEmpty() && !SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name))
            SSL_set_tlsext_host_name(const_cast<SSL *>(ssl), host->constData());
    }
    // The slot number is the same for the whole process and is reserved once, on first use, so a
    // stack started again doesn't use up another.
    static int hostIndex() {
        static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }

private:
    // May be called from any thread. The lock keeps close() from freeing the queue between the
    // test and the push. Before open() and after close() mq_ is null and the work is dropped. The
    // allocated function belongs to onWork() once pushed, and is deleted here if the push fails.
    void post(std::function<void()> work) {
        std::lock_guard lock(queueMutex_);
        if (!mq_) return;
        auto *item = new std::function<void()>(std::move(work));
        if (mqueue_push(mq_, 0, item)) delete item;
    }

    QString authUser() const {
        if (!settings_.authUser.isEmpty()) return settings_.authUser;
        // The decoded uri points into this array, so it must live until str() has copied the user
        // part. An aor of "sip:100@pbx" gives "100".
        const QByteArray aor = bytes(settings_.aor);
        pl p;
        pl_set_str(&p, aor.constData());
        uri u;
        if (uri_decode(&u, &p)) return {};
        return str(u.user);
    }

    // The body of libre's thread. A failure is reported only after close() has run, so nothing is
    // left open when start() returns false.
    void run(std::promise<QString> &started) {
        // libre installs a SIGPIPE handler of its own; the program keeps its.
        struct sigaction pipe {};
        // With no new action given, this only reads the program's present handler, which is put
        // back once libre_init() is done, whether or not it succeeded.
        sigaction(SIGPIPE, nullptr, &pipe);
        int err = libre_init();
        sigaction(SIGPIPE, &pipe, nullptr);
        if (err) {
            started.set_value(u"libre: %1"_s.arg(QString::fromLocal8Bit(strerror(err))));
            return;
        }
        // Ties libre's event loop to this thread; the queue, the timers and the sockets made from
        // here on belong to it.
        re_thread_init();
        dbg_init(DBG_INFO, dbg_flags(0));
        dbg_handler_set(&ReStack::onDebug, this);
        const QString why = open();
        if (!why.isEmpty()) {
            close();
            started.set_value(why);
            return;
        }
        // Said before the loop starts, because re_main() returns only when the stack is stopped.
        // Work posted in between, even a stop(), waits in the queue until the loop reads it.
        started.set_value({});
        // No signal handler: the program's signal handling stays its own.
        re_main(nullptr);
        close();
    }

    // Gives an empty string on success, else the reason. On failure it leaves what was made so far
    // in the members, and run() calls close() to release it.
    QString open() {
        int err = 0;
        {
            // post() reads mq_ from other threads, so it is set under the lock.
            std::lock_guard lock(queueMutex_);
            err = mqueue_alloc(&mq_, &ReStack::onWork, this);
        }
        if (err) return u"mqueue: %1"_s.arg(QString::fromLocal8Bit(strerror(err)));
        sa nsv[4];
        uint32_t nsn = 4;
        char domain[64] = {};
        // Up to four of the system's name servers are used. If none can be read, a resolver on
        // this machine is tried.
        if (dns_srv_get(domain, sizeof domain, nsv, &nsn) || nsn == 0) {
            nsn = 1;
            sa_set_str(&nsv[0], "127.0.0.1", 53);
        }
        if ((err = dnsc_alloc(&dnsc_, nullptr, nsv, nsn))) return u"DNS: %1"_s.arg(errorText(err));
        // The trace handler is given the argument given here.
        if ((err = sip_alloc(&sip_, dnsc_, 32, 32, 32, "Klaxor", nullptr, this)))
            return u"SIP: %1"_s.arg(errorText(err));
        // Set even when settings_.trace is off: the Reason of a CANCEL and the status line of a
        // challenge are picked up through it.
        sip_set_trace_handler(sip_, &ReStack::onTrace);
        // libre listens on no wildcard address: the address set, else one.
        const QByteArray host = settings_.localAddress.isEmpty() ? sourceAddress() : bytes(settings_.localAddress);
        if (host.isEmpty()) return u"no local address"_s;
        sa laddr;
        if ((err = sa_set_str(&laddr, host.constData(), uint16_t(settings_.localPort))))
            return u"%1: %2"_s.arg(settings_.localAddress, errorText(err));
        if ((err = sip_transp_add(sip_, SIP_TRANSP_UDP, &laddr)))
            return u"UDP port %1: %2"_s.arg(settings_.localPort).arg(errorText(err));
        if ((err = sip_transp_add(sip_, SIP_TRANSP_TCP, &laddr)))
            return u"TCP port %1: %2"_s.arg(settings_.localPort).arg(errorText(err));
        // TLS comes on top of UDP and TCP, which are listened on whatever transport is chosen.
        if (settings_.transport == SipSettings::Transport::Tls) {
            QString failed = openTls(laddr);
            if (!failed.isEmpty()) return failed;
        }
        if ((err = sip_listen(&requests_, sip_, true, &ReStack::onRequest, this)) ||
            (err = sip_listen(&responses_, sip_, false, &ReStack::onResponse, this)))
            return u"SIP: %1"_s.arg(errorText(err));
        // Its outcome doesn't decide the start: an unreachable registrar is reported through the
        // Sink, and the caller may try again with registerAgain().
        makeRegistration();
        return {};
    }

    // laddr is taken by value because its port is changed below. Verification and the expected
    // name are set up before the transport is added, so they hold for its first connection.
    QString openTls(sa laddr) {
        int err = tls_alloc(&tls_, TLS_METHOD_SSLV23, nullptr, nullptr);
        if (err) return u"TLS: %1"_s.arg(errorText(err));
        SSL_CTX *ctx = tls_openssl_context(tls_);
        // libre checks no certificate and loads no CA: the context does here.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &ReStack::onVerifyHost);
        if (settings_.caFile.isEmpty()) {
            if (SSL_CTX_set_default_verify_paths(ctx) != 1) return u"TLS: no CA paths"_s;
        } else if (SSL_CTX_load_verify_locations(ctx, bytes(settings_.caFile).constData(), nullptr) != 1) {
            return u"TLS: CA file %1 not read"_s.arg(settings_.caFile);
        }
        // Kept in a member, as the context stores a pointer to it for onTlsInfo(). It must stay
        // unchanged for as long as the context lives.
        tlsHost_ = registrarHost();
        X509_VERIFY_PARAM *param = SSL_CTX_get0_param(ctx);
        // A certificate for "*.example" may still match, but one with a wildcard inside a label,
        // such as "a*.example", may not.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        sa numeric;
        // If the host parses as an address, the certificate must carry that IP address; otherwise
        // it must carry the name. Each needs its own OpenSSL call.
        const bool isAddress = sa_set_str(&numeric, tlsHost_.constData(), 0) == 0;
        if (isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, tlsHost_.constData()) != 1
                      : X509_VERIFY_PARAM_set1_host(param, tlsHost_.constData(), 0) != 1)
            return u"TLS: host name %1 not usable"_s.arg(QString::fromUtf8(tlsHost_));
        if (!isAddress) SSL_CTX_set_ex_data(ctx, hostIndex(), &tlsHost_);
        SSL_CTX_set_info_callback(ctx, &ReStack::onTlsInfo);
        // Port 0 lets the kernel choose: the TCP transport already listens on localPort.
        sa_set_port(&laddr, 0);
        if ((err = sip_transp_add(sip_, SIP_TRANSP_TLS, &laddr, tls_))) return u"TLS: %1"_s.arg(errorText(err));
        return {};
    }

    // The local address the registrar's numeric address is reached from
    // (asked of the kernel through a connected UDP socket: nothing is sent),
    // else the default route's.
    QByteArray sourceAddress() const {
        const QByteArray host = registrarHost();
        sa dst;
        // Parsing fails for a host name, which is not resolved here and goes on to the default
        // route below. connect() needs some port; as nothing is sent, which one does not matter.
        if (!host.isEmpty() && sa_set_str(&dst, host.constData(), 5060) == 0) {
            const int fd = ::socket(sa_af(&dst), SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sa src;
            sa_init(&src, sa_af(&dst));
            // getsockname() reads this as the room it has, so it is set to the size of the whole
            // union, enough for IPv4 and IPv6.
            src.len = sizeof src.u;
            const bool found =
                fd >= 0 && ::connect(fd, &dst.u.sa, dst.len) == 0 && ::getsockname(fd, &src.u.sa, &src.len) == 0;
            if (fd >= 0) ::close(fd);
            if (found) return bytes(addressOf(src));
        }
        sa ip;
        // IPv4 is preferred; IPv6 is taken only if there is no IPv4 source address.
        if (net_default_source_addr_get(AF_INET, &ip) == 0 && sa_isset(&ip, SA_ADDR)) return bytes(addressOf(ip));
        if (net_default_source_addr_get(AF_INET6, &ip) == 0 && sa_isset(&ip, SA_ADDR)) return bytes(addressOf(ip));
        return {};
    }

    QByteArray registrarHost() const {
        const QByteArray reg = bytes(settings_.registrar);
        pl p;
        pl_set_str(&p, reg.constData());
        uri u;
        if (uri_decode(&u, &p)) return {};
        return bytes(str(u.host));
    }

    static QString errorText(int err) { return QString::fromLocal8Bit(strerror(err)); }

    // Releases users before what they use: calls and the registration before sip_, sip_ before
    // tls_ and dnsc_, libre itself last. mem_deref takes null and returns null, so this works
    // after an open() that stopped halfway, and leaves the members ready for another start(). The
    // Sink gets no callEnded() for calls dropped here.
    void close() {
        for (auto it = calls_.begin(); it != calls_.end(); ++it) drop(*it);
        calls_.clear();
        dropRegistration();
        options_ = static_cast<struct sip_request *>(mem_deref(options_));
        requests_ = static_cast<sip_lsnr *>(mem_deref(requests_));
        responses_ = static_cast<sip_lsnr *>(mem_deref(responses_));
        // Forced, because the loop no longer runs and open transactions could not finish.
        if (sip_) sip_close(sip_, true);
        sip_ = static_cast<sip *>(mem_deref(sip_));
        tls_ = static_cast<tls *>(mem_deref(tls_));
        dnsc_ = static_cast<dnsc *>(mem_deref(dnsc_));
        {
            std::lock_guard lock(queueMutex_);
            // Work posted after the end is dropped with the queue.
            mq_ = static_cast<mqueue *>(mem_deref(mq_));
        }
        dbg_handler_set(nullptr, nullptr);
        re_thread_close();
        libre_close();
        // Freed now, not by the thread's end: a QThread's wait() returns
        // before its thread-local destructors have run.
        OPENSSL_thread_stop();
    }

    // A registration dropped while libre holds it registered sends an
    // un-REGISTER, which may reach the registrar after the next REGISTER.
    // Each registration's contact is therefore its own (the user part, a
    // dash and a serial), so an old one's removal never takes the new one;
    // and each has its own credentials, so an old one's challenge is not
    // counted against the new.
    void makeRegistration() {
        // The old registration goes first, so there is never more than one in reg_. Without a
        // registrar that is all that happens.
        dropRegistration();
        if (settings_.registrar.isEmpty() || !sip_) return;
        // Zeroed memory means null strings and a count of 0, so the next challenge is answered
        // again even if the last registration was refused.
        auto *auth = static_cast<RegAuth *>(mem_zalloc(sizeof(RegAuth), &RegAuth::destroy));
        if (!auth) return;
        const QByteArray user = bytes(authUser());
        const QByteArray password = bytes(settings_.password);
        str_dup(&auth->user, user.constData());
        str_dup(&auth->password, password.constData());
        auth_ = auth;
        const QByteArray registrar = bytes(withTransport(settings_.registrar));
        const QByteArray aor = bytes(settings_.aor);
        // A contact user "desk" with serial 3 registers as "desk-3". meantForUs() accepts that
        // form, so calls sent to an earlier serial still get through.
        const QByteArray cuser = bytes(settings_.contactUser + u'-' + QString::number(++serial_));
        // The aor serves as both To and From. The true after auth makes libre take its own
        // reference to it, beside the one in auth_.
        const int err = sipreg_register(&reg_, sip_, registrar.constData(), aor.constData(), nullptr, aor.constData(),
                                        uint32_t(settings_.expiresSecs), cuser.constData(), nullptr, 0, 0,
                                        &ReStack::onAuth, auth, true, &ReStack::onRegistered, this, nullptr, nullptr);
        if (err) sink_->registration(Registration::Unreachable, 0, errorText(err));
    }

    void dropRegistration() {
        // The registration may live on inside libre to send its un-REGISTER. Its own reference
        // keeps the credentials alive for that, even though auth_ lets go here.
        reg_ = static_cast<sipreg *>(mem_deref(reg_));
        auth_ = static_cast<RegAuth *>(mem_deref(auth_));
    }

    // A transport already named in the URI wins over the setting. With TCP set, "sip:pbx" becomes
    // "sip:pbx;transport=tcp"; for UDP nothing is added.
    QString withTransport(const QString &uri) const {
        if (uri.contains(u";transport="_s, Qt::CaseInsensitive)) return uri;
        switch (settings_.transport) {
        case SipSettings::Transport::Udp: return uri;
        case SipSettings::Transport::Tcp: return uri + u";transport=tcp"_s;
        case SipSettings::Transport::Tls: return uri + u";transport=tls"_s;
        }
        return uri;
    }

    // With err set there may be no message, so msg is read only below that branch.
    void registered(int err, const sip_msg *msg) {
        if (err) {
            // A second challenge refused by the credential callback.
            if (err == EACCES && auth_ && auth_->challenges > 1) {
                // The refusal comes with no response, so the code and line are those
                // noteChallenge() took from the packet.
                fail(Registration::AuthFailed, lastChallenge_, lastChallengeLine_);
                return;
            }
            fail(Registration::Unreachable, 0, errorText(err));
            return;
        }
        const QString line = u"%1 %2"_s.arg(msg->scode).arg(str(msg->reason));
        if (msg->scode >= 200 && msg->scode < 300) {
            sink_->registration(Registration::Registered, msg->scode, line);
            return;
        }
        if (msg->scode == 401 || msg->scode == 407) {
            lastChallenge_ = msg->scode;
            lastChallengeLine_ = line;
            if (auth_ && auth_->challenges > 1) fail(Registration::AuthFailed, msg->scode, line);
            return;
        }
        // Redirections count as failures too. A provisional answer, below 200, is not reported.
        if (msg->scode >= 300) fail(Registration::Failed, msg->scode, line);
    }

    // libre would try again on its own, after 30 s or more: the caller's
    // back-off does, through registerAgain().
    void fail(Registration state, int code, const QString &why) {
        dropRegistration();
        sink_->registration(state, code, why);
    }

    // Over UDP an OPTIONS is sent and any response, even an error status, counts as alive. Over
    // TCP and TLS only four bytes go out, with no answer expected, so alive() is not reported from
    // there.
    void sendKeepAlive() {
        if (!sip_ || settings_.registrar.isEmpty()) return;
        const QByteArray registrar = bytes(withTransport(settings_.registrar));
        if (settings_.transport == SipSettings::Transport::Udp) {
            // One out at a time: the last, if unanswered, is given up.
            options_ = static_cast<struct sip_request *>(mem_deref(options_));
            const QByteArray aor = bytes(settings_.aor);
            // A fresh random tag and Call-ID make each request stand alone, which is why CSeq can
            // always be 1.
            sip_requestf(&options_, sip_, true, "OPTIONS", registrar.constData(), nullptr, nullptr, nullptr,
                         &ReStack::onOptions, this,
                         "From: <%s>;tag=%016llx\r\nTo: <%s>\r\nCall-ID: %016llx\r\nCSeq: 1 OPTIONS\r\n"
                         "Content-Length: 0\r\n\r\n",
                         aor.constData(), static_cast<unsigned long long>(rand_u64()), aor.constData(),
                         static_cast<unsigned long long>(rand_u64()));
            return;
        }
        // A double CRLF on the registration's connection (RFC 5626).
        pl p;
        pl_set_str(&p, registrar.constData());
        uri u;
        if (uri_decode(&u, &p)) return;
        sa dst;
        const QByteArray host = bytes(str(u.host));
        // A port of 0 means the URI named none, so the transport's default is used. It has to be
        // the registration's port for libre to find the same connection.
        const uint16_t port = u.port ? u.port : (settings_.transport == SipSettings::Transport::Tls ? 5061 : 5060);
        if (sa_set_str(&dst, host.constData(), port)) return;  // a name: the refresh keeps it
        mbuf *mb = mbuf_alloc(4);
        if (!mb) return;
        mbuf_write_str(mb, "\r\n\r\n");
        // Writing left the position at the end. libre sends from the position onwards, so without
        // this there would be nothing to send.
        mb->pos = 0;
        sip_send(sip_, nullptr, settings_.transport == SipSettings::Transport::Tls ? SIP_TRANSP_TLS : SIP_TRANSP_TCP,
                 &dst, mb);
        mem_deref(mb);
    }
    static void onOptions(int err, const sip_msg *, void *arg) {
        auto *self = static_cast<ReStack *>(arg);
        // Cleared first, so the next keep-alive finds no request to give up. A timeout or a
        // transport error is not reported.
        self->options_ = static_cast<struct sip_request *>(mem_deref(self->options_));
        if (!err) self->sink_->alive();
    }

    void traceMessage(bool tx, const struct sa *src, const struct sa *dst, const QByteArray &packet) {
        // Only incoming packets can carry what is noted, and they are read before the trace
        // setting is looked at.
        if (!tx) {
            noteReason(packet);
            noteChallenge(packet);
        }
        if (!settings_.trace) return;
        const QStringList lines = traced(packet);
        if (lines.isEmpty()) return;
        sink_->trace((tx ? u"-> %1 "_s.arg(addressOf(*dst)) : u"<- %1 "_s.arg(addressOf(*src))) + lines.join(u" | "_s));
    }

    // sipsess and the server transaction hand over no CANCEL: its Reason is
    // read here, before the transaction sees it.
    void noteReason(const QByteArray &packet) {
        if (!packet.startsWith("CANCEL ")) return;
        // Starting at a line break keeps the pattern to header names at the start of a line. The
        // short form "i" is accepted as well.
        static const QRegularExpression callId(u"\\r\\n(?:Call-ID|i)[ \\t]*:[ \\t]*([^\\r\\n]+)"_s,
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression reason(u"\\r\\nReason[ \\t]*:[ \\t]*([^\\r\\n]+)"_s,
                                               QRegularExpression::CaseInsensitiveOption);
        const QString text = QString::fromUtf8(packet.left(packet.indexOf("\r\n\r\n")));
        const auto id = callId.match(text);
        const auto why = reason.match(text);
        // Kept by Call-ID until ended() takes it or finish() removes it. A CANCEL with no Reason
        // stores nothing.
        if (id.hasMatch() && why.hasMatch()) reasons_.insert(id.captured(1).trimmed(), why.captured(1).trimmed());
    }

    // A challenge to a REGISTER, which libre answers without handing it
    // over: its status line, for the refusal of the second.
    void noteChallenge(const QByteArray &packet) {
        if (!packet.startsWith("SIP/2.0 401") && !packet.startsWith("SIP/2.0 407")) return;
        static const QRegularExpression cseq(u"\\r\\n(?:CSeq)[ \\t]*:[ \\t]*\\d+[ \\t]+REGISTER"_s,
                                             QRegularExpression::CaseInsensitiveOption);
        const QString head = QString::fromUtf8(packet.left(packet.indexOf("\r\n\r\n")));
        if (!cseq.match(head).hasMatch()) return;
        // "SIP/2.0 401 Unauthorized" loses its first 8 characters and leaves "401 Unauthorized",
        // whose first three give 401.
        const QString line = head.section(u"\r\n"_s, 0, 0).mid(8).trimmed();
        lastChallenge_ = line.left(3).toInt();
        lastChallengeLine_ = line;
    }

    // Returns true on every path, which tells libre that the request is dealt with. pl_strcmp
    // gives 0 on a match. An ACK is swallowed, since SIP allows no reply to it.
    bool request(const sip_msg *msg) {
        if (!pl_strcmp(&msg->met, "INVITE")) return invite(msg);
        if (!pl_strcmp(&msg->met, "ACK")) return true;
        if (!pl_strcmp(&msg->met, "CANCEL")) {
            // One for no transaction of ours.
            sip_reply(sip_, msg, 481, "Call/Transaction Does Not Exist");
            return true;
        }
        if (!pl_strcmp(&msg->met, "BYE")) {
            const QString id = str(msg->callid);
            if (!calls_.contains(id)) {
                sip_reply(sip_, msg, 481, "Call/Transaction Does Not Exist");
                return true;
            }
            sip_reply(sip_, msg, 200, "OK");
            ended(id, Ended::Bye);
            return true;
        }
        if (!pl_strcmp(&msg->met, "OPTIONS")) {
            // sip_replyf leaves the end of the message to its caller, so the text must hold
            // Content-Length and the closing blank line.
            sip_replyf(sip_, msg, 200, "OK", "Allow: INVITE, ACK, CANCEL, BYE, OPTIONS\r\nContent-Length: 0\r\n\r\n");
            return true;
        }
        sip_replyf(sip_, msg, 405, "Method Not Allowed",
                   "Allow: INVITE, ACK, CANCEL, BYE, OPTIONS\r\nContent-Length: 0\r\n\r\n");
        return true;
    }

    // With contact user "desk", "desk" and "desk-7" are accepted and "desks" is not. *why is
    // filled in even when the answer is yes, and means something only when it is no.
    bool meantForUs(const sip_msg *msg, Refused *why) const {
        if (!settings_.registrar.isEmpty()) {
            *why = Refused::OtherUser;
            const QString user = str(msg->uri.user);
            return user == settings_.contactUser || user.startsWith(settings_.contactUser + u'-');
        }
        *why = Refused::UnlistedPeer;
        return settings_.peers.contains(addressOf(msg->src));
    }

    bool invite(const sip_msg *msg) {
        Refused why;
        if (!meantForUs(msg, &why)) {
            sip_reply(sip_, msg, 403, "Forbidden");
            sink_->refused(why, addressOf(msg->src));
            return true;
        }
        const QString id = str(msg->callid);
        auto found = calls_.find(id);
        // Forks of one call arrive as separate INVITEs with the same Call-ID. The first makes the
        // Call and is reported; later ones only add a leg.
        const bool isNew = found == calls_.end();
        if (isNew) {
            auto *call = new Call;
            call->stack = this;
            call->callId = id;
            found = calls_.insert(id, call);
        }
        Call *call = *found;
        auto leg = std::make_unique<Call::Leg>();
        leg->call = call;
        if (sip_strans_alloc(&leg->st, sip_, msg, &ReStack::onCancel, leg.get())) {
            sip_reply(sip_, msg, 500, "Server Internal Error");
            // Only a Call made for this INVITE is taken back. If others were ringing already,
            // their legs stay.
            if (isNew) {
                calls_.erase(found);
                delete call;
            }
            return true;
        }
        // libre lets go of the message after this handler, but the final reply, perhaps much
        // later, is built from it. drop() releases the reference.
        leg->msg = static_cast<sip_msg *>(mem_ref(const_cast<sip_msg *>(msg)));
        // libre sends no 100 by itself; never a 200: Klaxor does not answer.
        sip_treply(&leg->st, sip_, msg, 100, "Trying");
        sip_treply(&leg->st, sip_, msg, 180, "Ringing");
        call->legs.push_back(std::move(leg));
        if (isNew) sink_->callBegan(callerOf(msg));
        return true;
    }

    // Starts from the From header and lets P-Asserted-Identity, if it can be decoded, replace both
    // number and name.
    static SipCaller callerOf(const sip_msg *msg) {
        SipCaller caller;
        caller.callId = str(msg->callid);
        QString user = str(msg->from.uri.user);
        QString name = unquoted(str(msg->from.dname));
        if (const sip_hdr *pai = sip_msg_xhdr(msg, "P-Asserted-Identity")) {
            sip_addr addr;
            if (!sip_addr_decode(&addr, &pai->val)) {
                user = str(addr.uri.user);
                // A tel URI has no user part, and libre leaves its number in the host field.
                if (!pl_isset(&addr.uri.user) && !pl_strcasecmp(&addr.uri.scheme, "tel")) user = str(addr.uri.host);
                name = unquoted(str(addr.dname));
            }
        }
        bool privacy = false;
        if (const sip_hdr *h = sip_msg_xhdr(msg, "Privacy")) {
            // Privacy may list several values, as in "id;critical"; only "id" hides the caller.
            for (const QString &token : str(h->val).split(QRegularExpression(u"[;,\\s]+"_s), Qt::SkipEmptyParts))
                if (token.compare(u"id"_s, Qt::CaseInsensitive) == 0) privacy = true;
        }
        caller.number = digitsOf(user);
        const bool anonymous = user.compare(u"anonymous"_s, Qt::CaseInsensitive) == 0 ||
                               name.compare(u"anonymous"_s, Qt::CaseInsensitive) == 0;
        // With Privacy "id" and an asserted +4930123, the number and name are both cleared. A user
        // "reception" named "Front desk" has no digits, so the number counts as withheld but the
        // name is still passed on.
        caller.withheld = privacy || anonymous || caller.number.isEmpty();
        if (caller.withheld) caller.number.clear();
        caller.name = anonymous || privacy ? QString() : name;
        return caller;
    }

    // id may be the call's own: nothing reads it once the call is dropped.
    void cancelled(const QString &id) {
        auto found = calls_.find(id);
        if (found == calls_.end()) return;
        // Each open leg gets its 487, not only the one whose CANCEL arrived, because ended() then
        // drops them all.
        for (auto &leg : (*found)->legs)
            if (leg->st) sip_treply(&leg->st, sip_, leg->msg, 487, "Request Terminated");
        ended(id, Ended::Cancelled);
    }

    void ended(const QString &id, Ended how) {
        auto found = calls_.find(id);
        if (found == calls_.end()) return;
        Call *call = *found;
        calls_.erase(found);
        const QString reason = reasons_.take(id);
        int cause = 0;
        // A reason of SIP;cause=200;text="Call completed elsewhere" gives 200. With no reason
        // noted, the cause is 0 and the text empty.
        static const QRegularExpression causeOf(u"cause\\s*=\\s*(\\d+)"_s, QRegularExpression::CaseInsensitiveOption);
        if (const auto m = causeOf.match(reason); m.hasMatch()) cause = m.captured(1).toInt();
        // Told before drop(), because id may be the callId inside the Call that drop() deletes.
        sink_->callEnded(id, how, cause, reason);
        drop(call);
    }

    // Ends a call at the caller's wish, so the Sink gets no callEnded(). The code is the caller's,
    // the phrase beside it always the same. Any Reason noted for the call is discarded.
    void finish(const QString &id, uint16_t code) {
        auto found = calls_.find(id);
        if (found == calls_.end()) return;
        Call *call = *found;
        calls_.erase(found);
        reasons_.remove(id);
        for (auto &leg : call->legs)
            if (leg->st) sip_treply(&leg->st, sip_, leg->msg, code, "Temporarily Unavailable");
        drop(call);
    }

    // Deletes the Call, so it must be out of calls_ by then, or, as in close(), the table must be
    // cleared straight after.
    void drop(Call *call) {
        for (auto &leg : call->legs) {
            // A transaction still open is ended with no reply of ours.
            leg->st = static_cast<sip_strans *>(mem_deref(leg->st));
            leg->msg = static_cast<sip_msg *>(mem_deref(leg->msg));
        }
        delete call;
    }

    void join() {
        thread_->wait();
        thread_.reset();
    }

    // Not owned: it must outlive the stack, as libre's thread calls it until stop() has returned.
    Sink *sink_;
    SipSettings settings_;
    // A QThread, not a thread Qt would adopt at the first queued call it
    // makes: what Qt keeps for an adopted thread is not always freed.
    std::unique_ptr<QThread> thread_;
    // Guards mq_ alone; the other members need no lock.
    std::mutex queueMutex_;
    mqueue *mq_ = nullptr;
    dnsc *dnsc_ = nullptr;
    sip *sip_ = nullptr;
    tls *tls_ = nullptr;
    sip_lsnr *requests_ = nullptr;
    sip_lsnr *responses_ = nullptr;
    sipreg *reg_ = nullptr;
    struct sip_request *options_ = nullptr;
    QByteArray tlsHost_;
    RegAuth *auth_ = nullptr;  // referenced
    int serial_ = 0;
    // The last 401 or 407 to a REGISTER, code and status line, kept for the report of a refused
    // login.
    int lastChallenge_ = 0;
    QString lastChallengeLine_;
    // Owns its Calls as raw pointers, by Call-ID: whoever takes one out must drop() or delete it.
    QHash<QString, Call *> calls_;
    QHash<QString, QString> reasons_;
};

}  // namespace

// Outgoing calls, for paging: redialer.cpp.
SipDialer *makeReDialer(SipDialerSink *sink);

// The plugin's entry point. Both methods hand out objects that nothing here keeps or deletes, so
// the caller has to. As Q_OBJECT stands in a .cpp file, its moc output is included at the end.
class ReSipPlugin : public QObject, public SipStackFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KLAXOR_SIP_IID)
    Q_INTERFACES(klaxor::SipStackFactory)
public:
    SipStack *create(SipStack::Sink *sink) override { return new ReStack(sink); }
    SipDialer *createDialer(SipDialerSink *sink) override { return makeReDialer(sink); }
};

}  // namespace klaxor

#include "restack.moc"
