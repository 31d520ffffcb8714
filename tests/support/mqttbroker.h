#pragma once
// A real mosquitto on a free loopback port for the test's life, and a
// mosquitto_sub on it whose messages are read back one line at a time.
// The port is its own: a free port found here may be taken by another
// test's broker before this one listens, and a connect alone would then
// find the other broker; so the broker's own word that it listens counts,
// and a port taken meanwhile is left for another.

#include "support/ending.h"
#include "support/lineprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

namespace klaxor::test {

class MqttBroker {
public:
    enum Kind { Plain, Tls };
    // Tls: a self-signed certificate for "localhost" made here, the only
    // way in.
    // port 0: a free one.
    explicit MqttBroker(Kind kind = Plain, quint16 port = 0) : tls_(kind == Tls), port_(port) {
        QString config = QStringLiteral("per_listener_settings false\nallow_anonymous true\npersistence false\n");
        // Run as root, mosquitto would drop to its own user, who cannot read the key here.
        if (const passwd *me = ::getpwuid(::getuid()))
            config += QStringLiteral("user %1\n").arg(QString::fromLocal8Bit(me->pw_name));
        if (tls_) {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                           QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                           QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost"),
                           QStringLiteral("-keyout"), dir_.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
                           ca()});
            if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) return;
            // The listener's own, after its line.
            listener_ = QStringLiteral("certfile %1\nkeyfile %2\n").arg(ca(), dir_.filePath(QStringLiteral("key.pem")));
        }
        config_ = config;
        // A port of our choosing taken by another: another port.
        for (int tries = 0; tries < 20 && !start() && port == 0; ++tries) port_ = 0;
    }
    static quint16 freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    // The certificate, which is its own CA.
    QString ca() const { return dir_.filePath(QStringLiteral("cert.pem")); }
    ~MqttBroker() { stop(); }

    // Starts it (again, on the same port, after stop()); true once it
    // says it listens.
    bool start() {
        if (port_ == 0) port_ = freePort();
        QFile conf(dir_.filePath(QStringLiteral("mosquitto.conf")));
        if (conf.open(QIODevice::WriteOnly))
            conf.write((config_ + QStringLiteral("listener %1 127.0.0.1\n").arg(port_) + listener_).toUtf8());
        conf.close();
        // Its log to a file: a pipe nobody reads would stop it once full.
        const QString log = dir_.filePath(QStringLiteral("mosquitto.log"));
        QFile::remove(log);
        proc_.setStandardOutputFile(log);
        proc_.setStandardErrorFile(log);
        ownGroup(proc_);  // a test may stop it
        proc_.start(QStringLiteral("mosquitto"),
                    {QStringLiteral("-c"), dir_.filePath(QStringLiteral("mosquitto.conf"))});
        ready_ = false;
        if (!proc_.waitForStarted()) return false;
        // "... running" comes after every listener is open; a port taken
        // ends it with "Address already in use".
        QByteArray said;
        QElapsedTimer t;
        t.start();
        while (!said.contains(" running") && t.elapsed() < 20'000 && !proc_.waitForFinished(20)) {
            QFile file(log);
            if (file.open(QIODevice::ReadOnly)) said = file.readAll();
        }
        ready_ = said.contains(" running") && proc_.state() == QProcess::Running;
        if (!ready_) endProcess(proc_);
        return ready_;
    }
    void stop() { endProcess(proc_); }
    bool ready() const { return ready_; }
    quint16 port() const { return port_; }
    qint64 pid() const { return proc_.processId(); }
    QString url() const {
        return tls_ ? QStringLiteral("mqtts://localhost:%1").arg(port_)
                    : QStringLiteral("mqtt://127.0.0.1:%1").arg(port_);
    }
    QString folder() const { return dir_.path(); }

    // Lines "RETAIN TOPIC PAYLOAD" of everything under the patterns.
    std::unique_ptr<LineProcess> subscribe(const QStringList &patterns, const QStringList &more = {}) const {
        QStringList args{QStringLiteral("-h"),   QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                         QString::number(port_), QStringLiteral("-F"),        QStringLiteral("%r %t %p"),
                         QStringLiteral("-q"),   QStringLiteral("1")};
        for (const QString &p : patterns) args << QStringLiteral("-t") << p;
        if (tls_) args << QStringLiteral("--cafile") << ca() << QStringLiteral("--insecure");
        args << more;
        return std::make_unique<LineProcess>(QStringLiteral("mosquitto_sub"), args);
    }
    // Publishes and waits for mosquitto_pub to end.
    bool publish(const QString &topic, const QByteArray &payload, bool retain = false) const {
        QProcess pub;
        QStringList args{QStringLiteral("-h"),
                         QStringLiteral("127.0.0.1"),
                         QStringLiteral("-p"),
                         QString::number(port_),
                         QStringLiteral("-q"),
                         QStringLiteral("1"),
                         QStringLiteral("-t"),
                         topic,
                         payload.isEmpty() ? QStringLiteral("-n") : QStringLiteral("-s")};
        if (retain) args << QStringLiteral("-r");
        pub.start(QStringLiteral("mosquitto_pub"), args);
        pub.write(payload);
        pub.closeWriteChannel();
        return pub.waitForFinished(20'000) && pub.exitCode() == 0;
    }

private:
    QTemporaryDir dir_;
    QString config_;
    QString listener_;
    bool tls_ = false;
    QProcess proc_;
    quint16 port_ = 0;
    bool ready_ = false;
};

}  // namespace klaxor::test
