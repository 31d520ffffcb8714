#pragma once
// Real SIP peers on loopback for the SIP line's tests: baresip as a caller
// (driven over its ctrl_tcp module, JSON in netstrings) and kamailio as a
// registrar and proxy (auth_db over db_text). Each on free ports, in a
// folder of its own.

#include "support/ending.h"

#include <QElapsedTimer>
#include <QFile>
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
        const auto base = quint16(QRandomGenerator::global()->bounded(20000, 60000));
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
        while (t.elapsed() < 10000) {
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

    void command(const QString &name, const QString &params = {}) {
        QJsonObject o{{QStringLiteral("command"), name}, {QStringLiteral("token"), QString::number(++token_)}};
        if (!params.isEmpty()) o.insert(QStringLiteral("params"), params);
        const QByteArray body = QJsonDocument(o).toJson(QJsonDocument::Compact);
        ctrl_.write(QByteArray::number(body.size()) + ':' + body + ',');
        ctrl_.flush();
    }
    void dial(const QString &uri) { command(QStringLiteral("dial"), uri); }
    void hangup() { command(QStringLiteral("hangup")); }

    // The event types seen ("CALL_RINGING", "CALL_CLOSED", ...).
    QStringList events() const { return types_; }
    bool waitFor(const QString &type, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (!types_.contains(type) && t.elapsed() < ms) QTest::qWait(20);
        return types_.contains(type);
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
            }
        }
    }

    QTemporaryDir dir_;
    QProcess proc_;
    QTcpSocket ctrl_;
    QByteArray buffer_;
    QList<QJsonObject> all_;
    QStringList types_;
    quint16 sipPort_ = 0;
    int token_ = 0;
};

}  // namespace klaxor::test
