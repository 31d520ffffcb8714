#pragma once
// Real SIP peers on loopback for the SIP line's tests: baresip as a caller
// (driven over its ctrl_tcp module, JSON in netstrings) and kamailio as a
// registrar and proxy (auth_db over db_text). Each on free ports, in a
// folder of its own.

#include "support/ending.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

namespace klaxor::test {

// The first of count consecutive ports free for both UDP and TCP on loopback.
inline quint16 freeSipPorts(int count) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Below the kernel's ephemeral range (32768 up, by default): a port
        // found free there can be handed to any socket of another test that
        // binds port 0 or connects, before this test's peer binds it.
        const auto base = quint16(QRandomGenerator::global()->bounded(10000, 32000));
        bool free = true;
        std::vector<std::unique_ptr<QObject>> held;
        for (int i = 0; i < count && free; ++i) {
            auto udp = std::make_unique<QUdpSocket>();
            auto tcp = std::make_unique<QTcpServer>();
            free = udp->bind(QHostAddress::LocalHost, quint16(base + i)) &&
                   tcp->listen(QHostAddress::LocalHost, quint16(base + i));
            held.push_back(std::move(udp));
            held.push_back(std::move(tcp));
        }
        if (free) return base;
    }
    return 0;
}

inline bool writeText(const QString &path, const QString &text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(text.toUtf8()) == text.toUtf8().size();
}

class Baresip {
public:
    // account: an accounts line ("\"Name\" <sip:555@127.0.0.1>;regint=0").
    // Its SIP port and the next (TLS) are taken, and one for ctrl_tcp.
    explicit Baresip(const QString &account) {
        sipPort_ = freeSipPorts(3);
        const quint16 ctrl = quint16(sipPort_ + 2);
        const QString config =
            QStringLiteral("poll_method epoll\nsip_listen 127.0.0.1:%1\nnet_interface 127.0.0.1\n"
                           "module_path /usr/lib/baresip/modules\nmodule g711.so\nmodule ausine.so\n"
                           "module aubridge.so\nmodule_app account.so\nmodule_app menu.so\n"
                           "module_app ctrl_tcp.so\nctrl_tcp_listen 127.0.0.1:%2\n"
                           "audio_source ausine,440\naudio_player aubridge,nil\naudio_alert aubridge,nil\n"
                           "ausrc_srate 48000\nausrc_channels 2\n")
                .arg(sipPort_)
                .arg(ctrl);
        writeText(dir_.filePath(QStringLiteral("config")), config);
        writeText(dir_.filePath(QStringLiteral("accounts")), account + u'\n');
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start(QStringLiteral("baresip"), {QStringLiteral("-f"), dir_.path()});
        if (!proc_.waitForStarted()) return;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            ctrl_.connectToHost(QHostAddress::LocalHost, ctrl);
            if (ctrl_.waitForConnected(300)) break;
            ctrl_.abort();
            QTest::qWait(50);
        }
        QObject::connect(&ctrl_, &QTcpSocket::readyRead, &ctrl_, [this] { read(); });
    }
    ~Baresip() { endProcess(proc_); }

    bool ready() const { return ctrl_.state() == QAbstractSocket::ConnectedState; }
    quint16 sipPort() const { return sipPort_; }
    QString output() { return QString::fromUtf8(proc_.readAll()); }

    // Registered with its registrar, as "reginfo" says (registering at
    // start-up, before ctrl_tcp is connected, its event is missed).
    bool waitRegistered(int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const int token = command(QStringLiteral("reginfo"));
            QElapsedTimer r;
            r.start();
            while (!responses_.contains(token) && r.elapsed() < 2000) QTest::qWait(20);
            if (responses_.value(token).contains(QStringLiteral("OK"))) return true;
            QTest::qWait(100);
        }
        return false;
    }

    int command(const QString &name, const QString &params = {}) {
        QJsonObject o{{QStringLiteral("command"), name}, {QStringLiteral("token"), QString::number(++token_)}};
        if (!params.isEmpty()) o.insert(QStringLiteral("params"), params);
        const QByteArray body = QJsonDocument(o).toJson(QJsonDocument::Compact);
        ctrl_.write(QByteArray::number(body.size()) + ':' + body + ',');
        ctrl_.flush();
        return token_;
    }
    void dial(const QString &uri) { command(QStringLiteral("dial"), uri); }
    void hangup() { command(QStringLiteral("hangup")); }

    // The event types seen ("CALL_RINGING", "CALL_CLOSED", ...).
    QStringList events() const { return types_; }
    bool waitFor(const QString &type, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (!types_.contains(type) && t.elapsed() < ms) QTest::qWait(20);
        return types_.contains(type);
    }
    // Every event of a type, whole, in order.
    QList<QJsonObject> all(const QString &type) const {
        QList<QJsonObject> out;
        for (const QJsonObject &o : all_)
            if (o.value(QStringLiteral("type")).toString() == type) out << o;
        return out;
    }
    // The last event of a type, whole.
    QJsonObject last(const QString &type) const {
        for (qsizetype i = all_.size() - 1; i >= 0; --i)
            if (all_[i].value(QStringLiteral("type")).toString() == type) return all_[i];
        return {};
    }

private:
    void read() {
        buffer_ += ctrl_.readAll();
        for (;;) {
            const qsizetype colon = buffer_.indexOf(':');
            if (colon <= 0) return;
            bool ok = false;
            const qsizetype len = buffer_.left(colon).toLongLong(&ok);
            if (!ok || buffer_.size() < colon + 1 + len + 1) return;
            const QJsonObject o = QJsonDocument::fromJson(buffer_.mid(colon + 1, len)).object();
            buffer_.remove(0, colon + 1 + len + 1);
            if (o.value(QStringLiteral("event")).toBool()) {
                all_ << o;
                types_ << o.value(QStringLiteral("type")).toString();
            } else if (o.value(QStringLiteral("response")).toBool()) {
                responses_.insert(o.value(QStringLiteral("token")).toString().toInt(),
                                  o.value(QStringLiteral("data")).toString());
            }
        }
    }

    QTemporaryDir dir_;
    QProcess proc_;
    QTcpSocket ctrl_;
    QByteArray buffer_;
    QList<QJsonObject> all_;
    QStringList types_;
    QHash<int, QString> responses_;
    quint16 sipPort_ = 0;
    int token_ = 0;
};

// kamailio as registrar and proxy: the subscriber "klaxor" (password
// "secret") registers; INVITEs to "klaxor" go to its contacts, forked to
// all of them. "klaxor-pai" and "klaxor-private" reach the same contacts
// with a P-Asserted-Identity (and Privacy: id) added, which baresip cannot
// send. With tls, a TLS port too (the next port), with a certificate for
// certHost signed by a CA made here (ca()).
class Kamailio {
public:
    // port 0: free ones; startNow false: not started until start().
    explicit Kamailio(bool tls = false, const QString &certHost = QStringLiteral("localhost"), bool startNow = true)
        : tls_(tls) {
        using namespace Qt::StringLiterals;
        port_ = freeSipPorts(2);
        QDir().mkpath(dir_.filePath(QStringLiteral("db")));
        QDir().mkpath(dir_.filePath(QStringLiteral("run")));
        // db_text refuses empty columns not declared (string,null), and wants its version table.
        writeText(dir_.filePath(QStringLiteral("db/version")),
                  QStringLiteral("id(int,auto) table_name(string) table_version(int)\n0:subscriber:7\n"));
        writeText(dir_.filePath(QStringLiteral("db/subscriber")),
                  QStringLiteral("id(int,auto) username(string) domain(string) password(string) ha1(string,null) "
                                 "ha1b(string,null)\n1:klaxor:127.0.0.1:secret::\n"));
        QString listen = QStringLiteral("listen=udp:127.0.0.1:%1\nlisten=tcp:127.0.0.1:%1\n").arg(port_);
        QString modules;
        if (tls_) {
            if (!makeCertificates(certHost)) return;
            listen += QStringLiteral("enable_tls=yes\nlisten=tls:127.0.0.1:%1\n").arg(port_ + 1);
            modules = QStringLiteral("loadmodule \"tls.so\"\nmodparam(\"tls\", \"config\", \"%1\")\n")
                          .arg(dir_.filePath(QStringLiteral("tls.cfg")));
            writeText(
                dir_.filePath(QStringLiteral("tls.cfg")),
                QStringLiteral("[server:default]\nmethod = TLSv1.2+\nverify_certificate = no\n"
                               "require_certificate = no\nprivate_key = %1\ncertificate = %2\n"
                               "[client:default]\nverify_certificate = no\nrequire_certificate = no\n")
                    .arg(dir_.filePath(QStringLiteral("server.key")), dir_.filePath(QStringLiteral("server.pem"))));
        }
        const QString config =
            QStringLiteral(
                "#!KAMAILIO\ndebug=2\nlog_stderror=yes\nchildren=1\ntcp_children=1\nauto_aliases=no\n%1"
                "alias=\"127.0.0.1:%2\"\nmpath=\"/usr/lib/x86_64-linux-gnu/kamailio/modules/\"\n"
                "loadmodule \"tm.so\"\nloadmodule \"tmx.so\"\nloadmodule \"sl.so\"\nloadmodule \"rr.so\"\n"
                "loadmodule \"pv.so\"\nloadmodule \"maxfwd.so\"\nloadmodule \"usrloc.so\"\n"
                "loadmodule \"registrar.so\"\nloadmodule \"textops.so\"\nloadmodule \"siputils.so\"\n"
                "loadmodule \"xlog.so\"\nloadmodule \"db_text.so\"\nloadmodule \"auth.so\"\n"
                "loadmodule \"auth_db.so\"\n%3"
                "modparam(\"usrloc\", \"db_mode\", 0)\n"
                "modparam(\"auth_db\", \"db_url\", \"text://%4\")\n"
                "modparam(\"auth_db\", \"calculate_ha1\", yes)\n"
                "modparam(\"auth_db\", \"password_column\", \"password\")\n"
                "modparam(\"auth_db\", \"load_credentials\", \"\")\n"
                "modparam(\"tm\", \"local_cancel_reason\", 1)\n"
                "request_route {\n"
                "  if (!mf_process_maxfwd_header(\"10\")) { sl_send_reply(\"483\", \"Too Many Hops\"); exit; }\n"
                "  if (is_method(\"OPTIONS\") && uri==myself && $rU == $null) { sl_send_reply(\"200\", \"OK\"); exit; "
                "}\n"
                "  if (is_method(\"REGISTER\")) {\n"
                "    if (!auth_check(\"$fd\", \"subscriber\", \"1\")) { auth_challenge(\"$fd\", \"0\"); exit; }\n"
                "    if (!save(\"location\")) sl_reply_error();\n"
                "    exit;\n"
                "  }\n"
                "  if (has_totag()) {\n"
                "    if (loose_route()) { t_relay(); exit; }\n"
                "    if (is_method(\"ACK\")) { if (t_check_trans()) t_relay(); exit; }\n"
                "    sl_send_reply(\"404\", \"Not here\"); exit;\n"
                "  }\n"
                "  if (is_method(\"CANCEL\")) { if (t_check_trans()) t_relay(); exit; }\n"
                "  t_check_trans();\n"
                "  if ($rU == \"klaxor-pai\") {\n"
                "    append_hf(\"P-Asserted-Identity: \\\"Front Desk\\\" <sip:+4930123456@127.0.0.1>\\r\\n\");\n"
                "    $rU = \"klaxor\";\n"
                "  } else if ($rU == \"klaxor-private\") {\n"
                "    append_hf(\"P-Asserted-Identity: <sip:5550000@127.0.0.1>\\r\\nPrivacy: id\\r\\n\");\n"
                "    $rU = \"klaxor\";\n"
                "  }\n"
                "  if (!lookup(\"location\")) { sl_send_reply(\"404\", \"Not Found\"); exit; }\n"
                "  record_route();\n"
                "  t_relay();\n"
                "}\n")
                .arg(listen)
                .arg(port_)
                .arg(modules, dir_.filePath(QStringLiteral("db")));
        writeText(dir_.filePath(QStringLiteral("kamailio.cfg")), config);
        if (startNow) start();
    }
    ~Kamailio() { stop(); }

    bool start() {
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start(QStringLiteral("kamailio"),
                    {QStringLiteral("-f"), dir_.filePath(QStringLiteral("kamailio.cfg")), QStringLiteral("-DD"),
                     QStringLiteral("-E"), QStringLiteral("-Y"), dir_.filePath(QStringLiteral("run"))});
        if (!proc_.waitForStarted()) return ready_ = false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && proc_.state() == QProcess::Running) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            if (s.waitForConnected(200)) return ready_ = true;
            QTest::qWait(50);
        }
        return ready_ = false;
    }
    void stop() {
        endProcess(proc_);
        ready_ = false;
    }
    bool ready() const { return ready_; }
    quint16 port() const { return port_; }
    quint16 tlsPort() const { return quint16(port_ + 1); }
    QString ca() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    QString output() { return QString::fromUtf8(proc_.readAll()); }

private:
    bool openssl(const QStringList &args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(dir_.path());
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }
    bool makeCertificates(const QString &host) {
        using namespace Qt::StringLiterals;
        const bool address = !QHostAddress(host).isNull();
        writeText(dir_.filePath(QStringLiteral("ext.cnf")),
                  QStringLiteral("subjectAltName=%1:%2\n").arg(address ? u"IP"_qs : u"DNS"_qs, host));
        return openssl({u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"rsa:2048"_qs, u"-nodes"_qs, u"-days"_qs, u"2"_qs,
                        u"-subj"_qs, u"/CN=Klaxor test CA"_qs, u"-keyout"_qs, u"ca.key"_qs, u"-out"_qs,
                        u"ca.pem"_qs}) &&
               openssl({u"req"_qs, u"-newkey"_qs, u"rsa:2048"_qs, u"-nodes"_qs, u"-subj"_qs, u"/CN="_qs + host,
                        u"-keyout"_qs, u"server.key"_qs, u"-out"_qs, u"server.csr"_qs}) &&
               openssl({u"x509"_qs, u"-req"_qs, u"-in"_qs, u"server.csr"_qs, u"-CA"_qs, u"ca.pem"_qs, u"-CAkey"_qs,
                        u"ca.key"_qs, u"-CAcreateserial"_qs, u"-days"_qs, u"2"_qs, u"-extfile"_qs, u"ext.cnf"_qs,
                        u"-out"_qs, u"server.pem"_qs});
    }

    QTemporaryDir dir_;
    QProcess proc_;
    quint16 port_ = 0;
    bool tls_ = false;
    bool ready_ = false;
};

}  // namespace klaxor::test
