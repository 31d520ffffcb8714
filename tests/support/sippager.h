#pragma once
// Far ends for pages over SIP, on loopback: a pager of the test's own that
// answers an INVITE as told (any status, an answer with or without
// telephone-event, in mu-law or A-law, early media pointed elsewhere) and
// keeps every packet sent to it, stamped as it arrives; and kamailio as a
// proxy that asks pages for credentials and sends them on to the pagers
// registered with it.

#include "support/sippeers.h"
#include "support/telephony.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUdpSocket>

namespace klaxor::test {

class FakePager {
public:
    struct Script {
        // What each INVITE in turn is answered, in order (a final status
        // last, or none: it rings until cancelled).
        QList<QList<int>> replies{{180, 200}};
        bool events = true;                          // the answer takes telephone-event
        QString eventList = QStringLiteral("0-15");  // which, as its fmtp says
        bool aLaw = false;
        // A 183's SDP names the decoy's port: early media, which a page
        // must not send to.
        bool earlyToDecoy = false;
        QString mediaAddress = QStringLiteral("127.0.0.1");  // the answer's c= line
        QString direction = QStringLiteral("sendrecv");
        // The pager hangs up itself, with a BYE, once the call is up.
        bool hangsUp = false;
    };

    explicit FakePager(const Script &script) : script_(script) {
        sip_.bind(QHostAddress::LocalHost, 0);
        media_.bind(QHostAddress::LocalHost, 0);
        decoy_.bind(QHostAddress::LocalHost, 0);
        wall_.start();
        QObject::connect(&sip_, &QUdpSocket::readyRead, &sip_, [this] { readSip(); });
        QObject::connect(&media_, &QUdpSocket::readyRead, &media_, [this] { readMedia(); });
        QObject::connect(&decoy_, &QUdpSocket::readyRead, &decoy_, [this] { readMedia(); });
    }

    // Reads what has arrived and not been read yet: on loopback, every
    // packet sent before the BYE that ended the call.
    void readMedia() {
        while (media_.hasPendingDatagrams()) {
            QByteArray d(qsizetype(media_.pendingDatagramSize()), '\0');
            media_.readDatagram(d.data(), d.size());
            rtp_ << parseRtp(d, wall_.elapsed());
        }
        while (decoy_.hasPendingDatagrams()) {
            QByteArray d(qsizetype(decoy_.pendingDatagramSize()), '\0');
            decoy_.readDatagram(d.data(), d.size());
            ++decoyPackets_;
        }
    }

    quint16 port() const { return sip_.localPort(); }
    QString uriTemplate() const { return QStringLiteral("sip:{number}@127.0.0.1:%1").arg(port()); }
    // The methods of the requests received, in order ("INVITE", "ACK", ...).
    const QStringList &requests() const { return requests_; }
    const QList<RtpView> &rtp() const { return rtp_; }
    int decoyPackets() const { return decoyPackets_; }
    // Answers the last INVITE now, as told (for one the script left unanswered).
    void answer(const QList<int> &replies) {
        for (const int status : replies) {
            lastReply_ = reply(inviteHead_, status, header(inviteHead_, QStringLiteral("CSeq")),
                               status == 200 ? sdp(media_.localPort()) : QByteArray());
            send(lastReply_);
        }
    }
    // The BYE the pager sent was answered.
    bool byeAnswered() const { return byeAnswered_; }
    // The Request-URI of the first INVITE.
    const QString &requestUri() const { return requestUri_; }
    // The offer of the first INVITE.
    const QByteArray &offer() const { return offer_; }

    QList<qint16> audio() const {
        QList<qint16> out;
        for (const RtpView &v : rtp_)
            if (v.payloadType == (script_.aLaw ? 8 : 0)) out += decodeG711(v.payload, script_.aLaw);
        return out;
    }

private:
    static QString header(const QString &head, const QString &name) {
        const QRegularExpression re(QStringLiteral("\\r\\n%1[ \\t]*:[ \\t]*([^\\r\\n]*)").arg(name),
                                    QRegularExpression::CaseInsensitiveOption);
        return re.match(head).captured(1);
    }
    static QString phrase(int status) {
        switch (status) {
        case 180: return QStringLiteral("Ringing");
        case 183: return QStringLiteral("Session Progress");
        case 200: return QStringLiteral("OK");
        case 401: return QStringLiteral("Unauthorized");
        case 404: return QStringLiteral("Not Found");
        case 484: return QStringLiteral("Address Incomplete");
        case 486: return QStringLiteral("Busy Here");
        case 487: return QStringLiteral("Request Terminated");
        case 600: return QStringLiteral("Busy Everywhere");
        case 604: return QStringLiteral("Does Not Exist Anywhere");
        default: return QStringLiteral("Service Unavailable");
        }
    }
    QByteArray sdp(quint16 port) const {
        QString s = QStringLiteral("v=0\r\no=- 7 7 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 %5\r\nt=0 0\r\n"
                                   "m=audio %1 RTP/AVP %2%3\r\na=rtpmap:%2 %4/8000\r\n")
                        .arg(port)
                        .arg(script_.aLaw ? 8 : 0)
                        .arg(script_.events ? QStringLiteral(" 101") : QString())
                        .arg(script_.aLaw ? QStringLiteral("PCMA") : QStringLiteral("PCMU"), script_.mediaAddress);
        if (script_.events)
            s += QStringLiteral("a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 %1\r\n").arg(script_.eventList);
        return (s + QStringLiteral("a=%1\r\n").arg(script_.direction)).toUtf8();
    }
    QByteArray reply(const QString &head, int status, const QString &cseq, const QByteArray &body = {},
                     bool challenge = false) const {
        QString r = QStringLiteral("SIP/2.0 %1 %2\r\nVia: %3\r\nFrom: %4\r\nTo: %5%6\r\nCall-ID: %7\r\nCSeq: %8\r\n")
                        .arg(status)
                        .arg(phrase(status), header(head, QStringLiteral("Via")), header(head, QStringLiteral("From")),
                             header(head, QStringLiteral("To")),
                             status > 100 && !header(head, QStringLiteral("To")).contains(QStringLiteral("tag="))
                                 ? QStringLiteral(";tag=fake1")
                                 : QString(),
                             header(head, QStringLiteral("Call-ID")), cseq);
        r += QStringLiteral("Contact: <sip:pager@127.0.0.1:%1>\r\n").arg(port());
        if (challenge) r += QStringLiteral("WWW-Authenticate: Digest realm=\"fake\", nonce=\"n%1\"\r\n").arg(invites_);
        if (!body.isEmpty()) r += QStringLiteral("Content-Type: application/sdp\r\n");
        r += QStringLiteral("Content-Length: %1\r\n\r\n").arg(body.size());
        return r.toUtf8() + body;
    }
    void send(const QByteArray &d) { sip_.writeDatagram(d, from_, fromPort_); }

    void readSip() {
        while (sip_.hasPendingDatagrams()) {
            QByteArray d(qsizetype(sip_.pendingDatagramSize()), '\0');
            sip_.readDatagram(d.data(), d.size(), &from_, &fromPort_);
            const qsizetype end = d.indexOf("\r\n\r\n");
            const QString head = QString::fromUtf8(d.left(end));
            const QString method = head.section(u' ', 0, 0);
            if (method.startsWith(QStringLiteral("SIP/"))) {
                if (header(head, QStringLiteral("CSeq")).endsWith(QStringLiteral("BYE"))) byeAnswered_ = true;
                continue;
            }
            const QString cseq = header(head, QStringLiteral("CSeq"));
            const QString branch = header(head, QStringLiteral("Via"));
            if (method == QStringLiteral("INVITE")) {
                if (branch == lastBranch_) {  // a retransmission
                    if (!lastReply_.isEmpty()) send(lastReply_);
                    continue;
                }
                requests_ << method;
                if (invites_ == 0) {
                    requestUri_ = head.section(u' ', 1, 1);
                    offer_ = d.mid(end + 4);
                }
                inviteHead_ = head;
                lastBranch_ = branch;
                const QList<int> replies = script_.replies.value(invites_++);
                lastReply_.clear();
                for (const int status : replies) {
                    QByteArray body;
                    if (status == 200) body = sdp(media_.localPort());
                    if (status == 183 && script_.earlyToDecoy) body = sdp(decoy_.localPort());
                    lastReply_ = reply(head, status, cseq, body, status == 401);
                    send(lastReply_);
                }
            } else if (method == QStringLiteral("ACK")) {
                requests_ << method;
                if (script_.hangsUp) sendBye(head);
            } else if (method == QStringLiteral("CANCEL")) {
                requests_ << method;
                send(reply(head, 200, cseq));
                send(reply(inviteHead_, 487, header(inviteHead_, QStringLiteral("CSeq"))));
            } else if (method == QStringLiteral("BYE")) {
                requests_ << method;
                send(reply(head, 200, cseq));
            } else {
                requests_ << method;
            }
        }
    }

    // From the pager's side of the dialog: From and To the other way round.
    void sendBye(const QString &ack) {
        const QString contact = header(inviteHead_, QStringLiteral("Contact"));
        const QString target = contact.section(u'<', 1).section(u'>', 0, 0);
        const QString bye = QStringLiteral("BYE %1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:%2;branch=z9hG4bK-bye1\r\n"
                                           "Max-Forwards: 70\r\nFrom: %3;tag=fake1\r\nTo: %4\r\nCall-ID: %5\r\n"
                                           "CSeq: 1 BYE\r\nContent-Length: 0\r\n\r\n")
                                .arg(target)
                                .arg(port())
                                .arg(header(ack, QStringLiteral("To")).section(u';', 0, 0),
                                     header(ack, QStringLiteral("From")), header(ack, QStringLiteral("Call-ID")));
        send(bye.toUtf8());
    }

    Script script_;
    QUdpSocket sip_;
    QUdpSocket media_;
    QUdpSocket decoy_;
    QElapsedTimer wall_;
    QHostAddress from_;
    quint16 fromPort_ = 0;
    QStringList requests_;
    QList<RtpView> rtp_;
    int decoyPackets_ = 0;
    bool byeAnswered_ = false;
    int invites_ = 0;
    QString inviteHead_;
    QString lastBranch_;
    QByteArray lastReply_;
    QString requestUri_;
    QByteArray offer_;
};

// kamailio as the pages' proxy: pagers REGISTER with it freely; an INVITE
// must carry the credentials of "klaxor" (password "secret") and goes to
// the contacts of its Request-URI's user, else 404; the user "486" is busy.
class PagerProxy {
public:
    PagerProxy() {
        port_ = freeSipPorts(1);
        QDir().mkpath(dir_.filePath(QStringLiteral("db")));
        QDir().mkpath(dir_.filePath(QStringLiteral("run")));
        writeText(dir_.filePath(QStringLiteral("db/version")),
                  QStringLiteral("id(int,auto) table_name(string) table_version(int)\n0:subscriber:7\n"));
        writeText(dir_.filePath(QStringLiteral("db/subscriber")),
                  QStringLiteral("id(int,auto) username(string) domain(string) password(string) ha1(string,null) "
                                 "ha1b(string,null)\n1:klaxor:127.0.0.1:secret::\n"));
        const QString config =
            QStringLiteral(
                "#!KAMAILIO\ndebug=2\nlog_stderror=yes\nchildren=1\ntcp_children=1\nauto_aliases=no\n"
                "listen=udp:127.0.0.1:%1\nlisten=tcp:127.0.0.1:%1\nalias=\"127.0.0.1:%1\"\n"
                "mpath=\"/usr/lib/x86_64-linux-gnu/kamailio/modules/\"\n"
                "loadmodule \"tm.so\"\nloadmodule \"sl.so\"\nloadmodule \"rr.so\"\nloadmodule \"pv.so\"\n"
                "loadmodule \"maxfwd.so\"\nloadmodule \"usrloc.so\"\nloadmodule \"registrar.so\"\n"
                "loadmodule \"textops.so\"\nloadmodule \"siputils.so\"\nloadmodule \"db_text.so\"\n"
                "loadmodule \"auth.so\"\nloadmodule \"auth_db.so\"\n"
                "modparam(\"usrloc\", \"db_mode\", 0)\n"
                "modparam(\"auth_db\", \"db_url\", \"text://%2\")\n"
                "modparam(\"auth_db\", \"calculate_ha1\", yes)\n"
                "modparam(\"auth_db\", \"password_column\", \"password\")\n"
                "modparam(\"auth_db\", \"load_credentials\", \"\")\n"
                "request_route {\n"
                "  if (!mf_process_maxfwd_header(\"10\")) { sl_send_reply(\"483\", \"Too Many Hops\"); exit; }\n"
                "  if (is_method(\"REGISTER\")) { if (!save(\"location\")) sl_reply_error(); exit; }\n"
                "  if (has_totag()) {\n"
                "    if (loose_route()) { t_relay(); exit; }\n"
                "    if (is_method(\"ACK\")) { if (t_check_trans()) t_relay(); exit; }\n"
                "    sl_send_reply(\"404\", \"Not here\"); exit;\n"
                "  }\n"
                "  if (is_method(\"CANCEL\")) { if (t_check_trans()) t_relay(); exit; }\n"
                "  t_check_trans();\n"
                "  if (is_method(\"INVITE\")) {\n"
                "    if (!auth_check(\"$fd\", \"subscriber\", \"1\")) { auth_challenge(\"$fd\", \"0\"); exit; }\n"
                "    consume_credentials();\n"
                "  }\n"
                "  if ($rU == \"486\") { sl_send_reply(\"486\", \"Busy Here\"); exit; }\n"
                "  if (!lookup(\"location\")) { sl_send_reply(\"404\", \"Not Found\"); exit; }\n"
                "  record_route();\n"
                "  t_relay();\n"
                "}\n")
                .arg(port_)
                .arg(dir_.filePath(QStringLiteral("db")));
        writeText(dir_.filePath(QStringLiteral("kamailio.cfg")), config);
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start(QStringLiteral("kamailio"),
                    {QStringLiteral("-f"), dir_.filePath(QStringLiteral("kamailio.cfg")), QStringLiteral("-DD"),
                     QStringLiteral("-E"), QStringLiteral("-Y"), dir_.filePath(QStringLiteral("run"))});
        if (!proc_.waitForStarted()) return;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && proc_.state() == QProcess::Running) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            if (s.waitForConnected(200)) {
                ready_ = true;
                return;
            }
            QTest::qWait(50);
        }
    }
    ~PagerProxy() { endProcess(proc_); }
    bool ready() const { return ready_; }
    quint16 port() const { return port_; }
    QString output() { return QString::fromUtf8(proc_.readAll()); }

private:
    QTemporaryDir dir_;
    QProcess proc_;
    quint16 port_ = 0;
    bool ready_ = false;
};

}  // namespace klaxor::test
