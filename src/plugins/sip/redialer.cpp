// Outgoing calls over libre, for paging. A stack of its own beside the SIP
// line's (its own thread, loop and port), so that a page goes out whether
// or not the SIP line hears calls; every libre object is made and used on
// its thread, work comes in through an mqueue made there.

#include "lines/sip/sipdialer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#define HAVE_INET6 1
#define USE_OPENSSL 1
#include <re.h>
#define DEBUG_MODULE "klaxordial"
#define DEBUG_LEVEL 0
#include <re_dbg.h>

namespace klaxor {

namespace {

using namespace Qt::StringLiterals;

// How long stop() waits for the answers to the BYEs and CANCELs it sends.
constexpr uint64_t kStopWaitMs = 2000;
// A BYE or CANCEL unanswered this long (64 T1, RFC 3261's transaction
// time-out) is given up, and the call with it.
constexpr uint64_t kGiveUpMs = 32'000;

QString str(const pl &p) { return p.p ? QString::fromUtf8(p.p, qsizetype(p.l)) : QString(); }
QString errorText(int err) { return QString::fromLocal8Bit(strerror(err)); }

class ReDialer;

struct OutCall {
    ReDialer *dialer = nullptr;
    quint64 id = 0;
    sipsess *sess = nullptr;
    struct rtp_sock *rtp = nullptr;
    QByteArray user;
    QByteArray password;
    QSet<QByteArray> realms;  // answered, once each
    int challenges = 0;
    QString callId;
    QByteArray answer;
    bool answered = false;
    bool closed = false;
    bool hangingUp = false;
    bool gone = false;
    tmr giveUp{};
};

class ReDialer final : public SipDialer {
public:
    explicit ReDialer(Sink *sink) : sink_(sink) {}
    ~ReDialer() override { stop(); }

    bool start(const SipSettings &settings, QString *why) override {
        if (thread_) return true;
        settings_ = settings;
        std::promise<QString> started;
        auto result = started.get_future();
        thread_.reset(QThread::create([this, &started] { run(started); }));
        thread_->start();
        const QString failed = result.get();
        if (!failed.isEmpty()) {
            join();
            *why = failed;
            return false;
        }
        return true;
    }
    void dial(quint64 call, const SipDialOrder &order) override {
        post([this, call, order] { connect(call, order); });
    }
    void send(quint64 call, const QString &address, quint16 port, const QList<RtpPacket> &packets) override {
        post([this, call, address, port, packets] { sendPackets(call, address, port, packets); });
    }
    void hangUp(quint64 call) override {
        post([this, call] { end(call); });
    }
    void stop() override {
        if (!thread_) return;
        post([this] { finishAll(); });
        join();
    }

    // libre's callbacks, on its thread.
    static void onWork(int, void *data, void *) {
        std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()> *>(data));
        (*work)();
    }
    static void onDebug(int, const char *p, size_t len, void *arg) {
        const QString line = QString::fromUtf8(p, qsizetype(len)).trimmed();
        if (!line.isEmpty()) static_cast<ReDialer *>(arg)->sink_->trace(line);
    }
    static void onTrace(bool tx, enum sip_transp, const struct sa *, const struct sa *, const uint8_t *pkt, size_t len,
                        void *arg) {
        static_cast<ReDialer *>(arg)->traced(tx, QByteArray(reinterpret_cast<const char *>(pkt), qsizetype(len)));
    }
    static void onConnect(const sip_msg *msg, void *arg) {
        // Nobody calls the paging stack.
        auto *self = static_cast<ReDialer *>(arg);
        sip_treply(nullptr, self->sip_, msg, 403, "Forbidden");
    }
    static bool onRequest(const sip_msg *msg, void *arg) {
        auto *self = static_cast<ReDialer *>(arg);
        if (!pl_strcmp(&msg->met, "ACK")) return true;
        if (!pl_strcmp(&msg->met, "OPTIONS")) {
            sip_replyf(self->sip_, msg, 200, "OK",
                       "Allow: INVITE, ACK, CANCEL, BYE, OPTIONS\r\nContent-Length: 0\r\n\r\n");
            return true;
        }
        sip_replyf(self->sip_, msg, 405, "Method Not Allowed",
                   "Allow: INVITE, ACK, CANCEL, BYE, OPTIONS\r\nContent-Length: 0\r\n\r\n");
        return true;
    }
    static bool onResponse(const sip_msg *, void *) { return true; }
    static int onAuth(char **user, char **password, const char *realm, void *arg) {
        auto *call = static_cast<OutCall *>(arg);
        ++call->challenges;
        // One answer a realm: a second challenge is a refusal, not a retry.
        const QByteArray r(realm ? realm : "");
        if (call->password.isEmpty() || call->realms.contains(r)) return EACCES;
        call->realms.insert(r);
        int err = str_dup(user, call->user.constData());
        err |= str_dup(password, call->password.constData());
        return err;
    }
    static int onOffer(mbuf **, const sip_msg *, void *) { return EPROTO; }  // no re-INVITEs
    static int onAnswer(const sip_msg *msg, void *arg) {
        auto *call = static_cast<OutCall *>(arg);
        if (!call->answered)
            call->answer =
                QByteArray(reinterpret_cast<const char *>(mbuf_buf(msg->mb)), qsizetype(mbuf_get_left(msg->mb)));
        return 0;
    }
    static void onProgress(const sip_msg *msg, void *arg) {
        auto *call = static_cast<OutCall *>(arg);
        SipCallEvent e;
        e.kind = SipCallEvent::Kind::Progress;
        e.status = msg->scode;
        e.phrase = str(msg->reason);
        call->dialer->sink_->callEvent(call->id, e);
    }
    static void onEstablished(const sip_msg *msg, void *arg) {
        auto *call = static_cast<OutCall *>(arg);
        // A second 2xx (another fork's) leaves the call with the first.
        if (call->answered) return;
        call->answered = true;
        if (call->hangingUp) {
            // Answered after its hang-up, before a CANCEL could go: ended
            // with a BYE, once libre has left its handler.
            call->dialer->post([dialer = call->dialer, id = call->id] { dialer->endSession(id); });
            return;
        }
        SipCallEvent e;
        e.kind = SipCallEvent::Kind::Answered;
        e.status = msg->scode;
        e.phrase = str(msg->reason);
        e.body = call->answer;
        call->dialer->sink_->callEvent(call->id, e);
    }
    static void onClose(int err, const sip_msg *msg, void *arg) {
        auto *call = static_cast<OutCall *>(arg);
        call->dialer->closed(call, err, msg);
    }
    static void onRtp(const struct sa *, const struct rtp_header *, struct mbuf *, void *) {}
    static void onStopWait(void *) { re_cancel(); }
    static void onGiveUp(void *arg) {
        auto *call = static_cast<OutCall *>(arg);
        call->dialer->gone(call);
    }

private:
    void post(std::function<void()> work) {
        std::lock_guard lock(queueMutex_);
        if (!mq_) return;
        auto *item = new std::function<void()>(std::move(work));
        if (mqueue_push(mq_, 0, item)) delete item;
    }

    void run(std::promise<QString> &started) {
        // libre installs a SIGPIPE handler of its own; the program keeps its.
        struct sigaction pipe {};
        sigaction(SIGPIPE, nullptr, &pipe);
        int err = libre_init();
        sigaction(SIGPIPE, &pipe, nullptr);
        if (err) {
            started.set_value(u"libre: %1"_s.arg(errorText(err)));
            return;
        }
        re_thread_init();
        dbg_handler_set(&ReDialer::onDebug, this);
        const QString why = open();
        if (!why.isEmpty()) {
            close();
            started.set_value(why);
            return;
        }
        started.set_value({});
        re_main(nullptr);
        close();
    }

    QString open() {
        int err = 0;
        {
            std::lock_guard lock(queueMutex_);
            err = mqueue_alloc(&mq_, &ReDialer::onWork, this);
        }
        if (err) return u"mqueue: %1"_s.arg(errorText(err));
        sa nsv[4];
        uint32_t nsn = 4;
        char domain[64] = {};
        if (dns_srv_get(domain, sizeof domain, nsv, &nsn) || nsn == 0) {
            nsn = 1;
            sa_set_str(&nsv[0], "127.0.0.1", 53);
        }
        if ((err = dnsc_alloc(&dnsc_, nullptr, nsv, nsn))) return u"DNS: %1"_s.arg(errorText(err));
        if ((err = sip_alloc(&sip_, dnsc_, 32, 32, 32, "Klaxor", nullptr, this)))
            return u"SIP: %1"_s.arg(errorText(err));
        sip_set_trace_handler(sip_, &ReDialer::onTrace);
        if (!settings_.localAddress.isEmpty()) {
            if ((err = sa_set_str(&local_, settings_.localAddress.toUtf8().constData(), 0)))
                return u"%1: %2"_s.arg(settings_.localAddress, errorText(err));
        } else if (net_default_source_addr_get(AF_INET, &local_)) {
            sa_set_str(&local_, "127.0.0.1", 0);
        }
        sa laddr = local_;
        sa_set_port(&laddr, uint16_t(settings_.localPort));
        if ((err = sip_transp_add(sip_, SIP_TRANSP_UDP, &laddr)))
            return u"UDP port %1: %2"_s.arg(settings_.localPort).arg(errorText(err));
        if (settings_.transport == SipSettings::Transport::Tcp && (err = sip_transp_add(sip_, SIP_TRANSP_TCP, &laddr)))
            return u"TCP port %1: %2"_s.arg(settings_.localPort).arg(errorText(err));
        if (settings_.transport == SipSettings::Transport::Tls) {
            QString failed = openTls(laddr);
            if (!failed.isEmpty()) return failed;
        }
        if ((err = sipsess_listen(&sock_, sip_, 32, &ReDialer::onConnect, this)) ||
            (err = sip_listen(&requests_, sip_, true, &ReDialer::onRequest, this)) ||
            (err = sip_listen(&responses_, sip_, false, &ReDialer::onResponse, this)))
            return u"SIP: %1"_s.arg(errorText(err));
        return {};
    }

    // libre checks no certificate, loads no CA and sends no SNI: the
    // context does, for the registrar's name (pages over TLS go through it).
    QString openTls(sa laddr) {
        const QByteArray reg = settings_.registrar.toUtf8();
        pl p;
        pl_set_str(&p, reg.constData());
        uri u;
        if (reg.isEmpty() || uri_decode(&u, &p)) return u"TLS: pages over TLS go through a registrar"_s;
        tlsHost_ = str(u.host).toUtf8();
        int err = tls_alloc(&tls_, TLS_METHOD_SSLV23, nullptr, nullptr);
        if (err) return u"TLS: %1"_s.arg(errorText(err));
        SSL_CTX *ctx = tls_openssl_context(tls_);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        if (settings_.caFile.isEmpty()) {
            if (SSL_CTX_set_default_verify_paths(ctx) != 1) return u"TLS: no CA paths"_s;
        } else if (SSL_CTX_load_verify_locations(ctx, settings_.caFile.toUtf8().constData(), nullptr) != 1) {
            return u"TLS: CA file %1 not read"_s.arg(settings_.caFile);
        }
        X509_VERIFY_PARAM *param = SSL_CTX_get0_param(ctx);
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        sa numeric;
        const bool isAddress = sa_set_str(&numeric, tlsHost_.constData(), 0) == 0;
        if (isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, tlsHost_.constData()) != 1
                      : X509_VERIFY_PARAM_set1_host(param, tlsHost_.constData(), 0) != 1)
            return u"TLS: host name %1 not usable"_s.arg(QString::fromUtf8(tlsHost_));
        if (!isAddress) {
            SSL_CTX_set_ex_data(ctx, hostIndex(), &tlsHost_);
            SSL_CTX_set_info_callback(ctx, &ReDialer::onTlsInfo);
        }
        sa_set_port(&laddr, 0);
        if ((err = sip_transp_add(sip_, SIP_TRANSP_TLS, &laddr, tls_))) return u"TLS: %1"_s.arg(errorText(err));
        return {};
    }
    static void onTlsInfo(const SSL *ssl, int where, int) {
        if (!(where & SSL_CB_HANDSHAKE_START)) return;
        auto *host = static_cast<const QByteArray *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), hostIndex()));
        if (host && !host->isEmpty() && !SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name))
            SSL_set_tlsext_host_name(const_cast<SSL *>(ssl), host->constData());
    }
    static int hostIndex() {
        static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }

    void close() {
        tmr_cancel(&stopWait_);
        for (OutCall *call : std::as_const(calls_)) {
            tmr_cancel(&call->giveUp);
            call->sess = static_cast<sipsess *>(mem_deref(call->sess));
            call->rtp = static_cast<struct rtp_sock *>(mem_deref(call->rtp));
            delete call;
        }
        calls_.clear();
        sock_ = static_cast<sipsess_sock *>(mem_deref(sock_));
        requests_ = static_cast<sip_lsnr *>(mem_deref(requests_));
        responses_ = static_cast<sip_lsnr *>(mem_deref(responses_));
        if (sip_) sip_close(sip_, true);
        sip_ = static_cast<sip *>(mem_deref(sip_));
        tls_ = static_cast<tls *>(mem_deref(tls_));
        dnsc_ = static_cast<dnsc *>(mem_deref(dnsc_));
        {
            std::lock_guard lock(queueMutex_);
            mq_ = static_cast<mqueue *>(mem_deref(mq_));
        }
        dbg_handler_set(nullptr, nullptr);
        re_thread_close();
        libre_close();
        // Freed now, not by the thread's end: a QThread's wait() returns
        // before its thread-local destructors have run.
        OPENSSL_thread_stop();
    }

    QString withTransport(const QString &uri) const {
        if (uri.contains(u";transport="_s, Qt::CaseInsensitive)) return uri;
        switch (settings_.transport) {
        case SipSettings::Transport::Udp: return uri;
        case SipSettings::Transport::Tcp: return uri + u";transport=tcp"_s;
        case SipSettings::Transport::Tls: return uri + u";transport=tls"_s;
        }
        return uri;
    }

    void fail(OutCall *call, int err) {
        SipCallEvent e;
        e.kind = SipCallEvent::Kind::Closed;
        e.error = err;
        sink_->callEvent(call->id, e);
        gone(call);
    }

    void connect(quint64 id, const SipDialOrder &order) {
        if (!sip_ || calls_.contains(id)) return;
        auto *call = new OutCall;
        call->dialer = this;
        call->id = id;
        calls_.insert(id, call);
        const QByteArray from = order.from.toUtf8();
        QByteArray user = order.authUser.toUtf8();
        pl p;
        pl_set_str(&p, from.constData());
        uri u;
        const bool fromOk = uri_decode(&u, &p) == 0;
        const QByteArray cuser = fromOk && pl_isset(&u.user) ? str(u.user).toUtf8() : QByteArray("klaxor");
        if (user.isEmpty()) user = cuser;
        call->user = user;
        call->password = order.password.toUtf8();
        sa rtpAddr = local_;
        int err = rtp_listen(&call->rtp, IPPROTO_UDP, &rtpAddr, 16384, 65534, false, &ReDialer::onRtp, nullptr, call);
        if (err) {
            fail(call, err);
            return;
        }
        const sa *bound = rtp_local(call->rtp);
        char host[64] = {};
        sa_ntop(bound, host, sizeof host);
        const QByteArray offer = order.offer ? order.offer(QString::fromLatin1(host), sa_port(bound)) : QByteArray();
        if (offer.isEmpty()) {
            fail(call, EINVAL);
            return;
        }
        mbuf *desc = mbuf_alloc(size_t(offer.size()));
        if (!desc) {
            fail(call, ENOMEM);
            return;
        }
        mbuf_write_mem(desc, reinterpret_cast<const uint8_t *>(offer.constData()), size_t(offer.size()));
        desc->pos = 0;
        const QByteArray target = withTransport(order.target).toUtf8();
        err = sipsess_connect(&call->sess, sock_, target.constData(), nullptr, from.constData(), cuser.constData(),
                              nullptr, 0, "application/sdp", desc, &ReDialer::onAuth, call, false, &ReDialer::onOffer,
                              &ReDialer::onAnswer, &ReDialer::onProgress, &ReDialer::onEstablished, nullptr, nullptr,
                              &ReDialer::onClose, call, nullptr);
        mem_deref(desc);
        if (err) {
            fail(call, err);
            return;
        }
        call->callId = QString::fromUtf8(sip_dialog_callid(sipsess_dialog(call->sess)));
    }

    void closed(OutCall *call, int err, const sip_msg *msg) {
        if (call->closed) return;
        call->closed = true;
        SipCallEvent e;
        e.kind = SipCallEvent::Kind::Closed;
        e.challenges = call->challenges;
        if (msg && msg->scode) {
            e.status = msg->scode;
            e.phrase = str(msg->reason);
        } else {
            e.error = err;
            e.byFarEnd = call->answered && err == ECONNRESET;
        }
        sink_->callEvent(call->id, e);
        // The session is done with; freed once libre has left its handler.
        post([this, id = call->id] {
            if (OutCall *c = calls_.value(id)) gone(c);
        });
    }

    void sendPackets(quint64 id, const QString &address, quint16 port, const QList<RtpPacket> &packets) {
        OutCall *call = calls_.value(id);
        if (!call || !call->answered || call->closed || call->hangingUp || !call->rtp) return;
        sa dst;
        if (sa_set_str(&dst, address.toLatin1().constData(), port)) return;
        for (const RtpPacket &packet : packets) {
            mbuf *mb = mbuf_alloc(RTP_HEADER_SIZE + size_t(packet.payload.size()));
            if (!mb) return;
            mb->pos = RTP_HEADER_SIZE;
            mbuf_write_mem(mb, reinterpret_cast<const uint8_t *>(packet.payload.constData()),
                           size_t(packet.payload.size()));
            mb->pos = RTP_HEADER_SIZE;
            // The socket numbers the packets; the plan's timestamps are kept.
            rtp_send(call->rtp, &dst, false, packet.marker, uint8_t(packet.payloadType), packet.timestamp, mb);
            mem_deref(mb);
        }
    }

    // libre sends the BYE or the CANCEL as the session goes, and answers
    // what comes after; its answer, read off the wire, is the call gone.
    void end(quint64 id) {
        OutCall *call = calls_.value(id);
        if (!call || call->hangingUp) return;
        call->hangingUp = true;
        call->rtp = static_cast<struct rtp_sock *>(mem_deref(call->rtp));
        if (call->closed || !call->sess) {
            gone(call);
            return;
        }
        tmr_start(&call->giveUp, kGiveUpMs, &ReDialer::onGiveUp, call);
        // Before any provisional answer no CANCEL may go: the INVITE is
        // kept until one comes (then the CANCEL) or a 2xx (then the BYE),
        // so that a pager answering late is not left with a call up.
        if (call->answered || provisional_.contains(call->callId)) endSession(id);
    }

    // libre sends the BYE or the CANCEL as the session goes.
    void endSession(quint64 id) {
        if (OutCall *call = calls_.value(id)) call->sess = static_cast<sipsess *>(mem_deref(call->sess));
    }

    void gone(OutCall *call) {
        if (call->gone) return;
        call->gone = true;
        tmr_cancel(&call->giveUp);
        const quint64 id = call->id;
        call->sess = static_cast<sipsess *>(mem_deref(call->sess));
        call->rtp = static_cast<struct rtp_sock *>(mem_deref(call->rtp));
        provisional_.remove(call->callId);
        calls_.remove(id);
        delete call;
        SipCallEvent e;
        e.kind = SipCallEvent::Kind::Gone;
        sink_->callEvent(id, e);
        if (stopping_ && calls_.isEmpty()) re_cancel();
    }

    void finishAll() {
        stopping_ = true;
        const QList<quint64> ids = calls_.keys();
        for (const quint64 id : ids) end(id);
        if (calls_.isEmpty()) {
            re_cancel();
            return;
        }
        tmr_start(&stopWait_, kStopWaitMs, &ReDialer::onStopWait, nullptr);
    }

    // What comes in for a call being hung up: the answer to its BYE, or the
    // INVITE's final answer after its CANCEL. And the provisional answers,
    // which let a CANCEL go.
    void traced(bool tx, const QByteArray &packet) {
        if (settings_.trace) {
            const QString head = QString::fromUtf8(packet.left(packet.indexOf("\r\n")));
            if (!head.isEmpty()) sink_->trace((tx ? u"-> "_s : u"<- "_s) + head);
        }
        if (tx || !packet.startsWith("SIP/2.0 ")) return;
        static const QRegularExpression callIdOf(u"\\r\\n(?:Call-ID|i)[ \\t]*:[ \\t]*([^\\r\\n]+)"_s,
                                                 QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression cseqOf(u"\\r\\nCSeq[ \\t]*:[ \\t]*\\d+[ \\t]+([A-Za-z]+)"_s,
                                               QRegularExpression::CaseInsensitiveOption);
        const QString head = QString::fromUtf8(packet.left(packet.indexOf("\r\n\r\n")));
        const int status = head.mid(8, 3).toInt();
        const auto id = callIdOf.match(head);
        const auto cseq = cseqOf.match(head);
        if (!id.hasMatch() || !cseq.hasMatch()) return;
        const QString callId = id.captured(1).trimmed();
        const QString method = cseq.captured(1).toUpper();
        if (method == u"INVITE"_s && status > 100 && status < 200) {
            provisional_.insert(callId);
            // A hang-up that waited for it: the CANCEL goes once libre has read it.
            for (OutCall *call : std::as_const(calls_))
                if (call->callId == callId && call->hangingUp && call->sess && !call->answered)
                    post([this, cid = call->id] { endSession(cid); });
        }
        for (OutCall *call : std::as_const(calls_)) {
            if (call->callId != callId || !call->hangingUp) continue;
            if ((method == u"BYE"_s && status >= 200) || (method == u"INVITE"_s && status >= 300)) {
                // Handled after libre has read it.
                post([this, cid = call->id] {
                    if (OutCall *c = calls_.value(cid)) gone(c);
                });
            }
        }
    }

    Sink *sink_;
    SipSettings settings_;
    void join() {
        thread_->wait();
        thread_.reset();
    }

    // A QThread, not a thread Qt would adopt at the first queued call it
    // makes: what Qt keeps for an adopted thread is not always freed.
    std::unique_ptr<QThread> thread_;
    std::mutex queueMutex_;
    mqueue *mq_ = nullptr;
    dnsc *dnsc_ = nullptr;
    sip *sip_ = nullptr;
    sipsess_sock *sock_ = nullptr;
    sip_lsnr *requests_ = nullptr;
    sip_lsnr *responses_ = nullptr;
    tls *tls_ = nullptr;
    QByteArray tlsHost_;
    sa local_{};
    tmr stopWait_{};
    bool stopping_ = false;
    QHash<quint64, OutCall *> calls_;
    QSet<QString> provisional_;
};

}  // namespace

SipDialer *makeReDialer(SipDialerSink *sink) { return new ReDialer(sink); }

}  // namespace klaxor
