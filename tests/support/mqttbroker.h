#pragma once
// A real mosquitto on a free loopback port for the test's life, and a
// mosquitto_sub on it whose messages are read back one line at a time.

#include "support/ending.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace klaxor::test {

// A process whose standard output is read a line at a time.
class LineProcess {
public:
    LineProcess(const QString &program, const QStringList &args, const QProcessEnvironment &env = {}) {
        if (!env.isEmpty()) proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.start(program, args);
        proc_.waitForStarted();
    }
    virtual ~LineProcess() { endProcess(proc_); }
    // The next line, or a null string once timeoutMs is up or the process ended.
    QString next(int timeoutMs = 5000) {
        QElapsedTimer t;
        t.start();
        while (lines_.isEmpty()) {
            partial_ += QString::fromUtf8(proc_.readAllStandardOutput());
            split();
            if (!lines_.isEmpty()) break;
            if (proc_.state() == QProcess::NotRunning || t.elapsed() >= timeoutMs) return {};
            proc_.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - t.elapsed())));
        }
        seen_ << lines_.first();
        return lines_.takeFirst();
    }
    // Reads on to the first line holding text; null if none came in time.
    QString waitFor(const QString &text, int timeoutMs = 5000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            const QString line = next(int(timeoutMs - t.elapsed()));
            if (line.isNull()) return {};
            if (line.contains(text)) return line;
        }
        return {};
    }
    // Every line that comes within ms.
    QStringList drain(int ms) {
        QStringList out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const QString line = next(int(ms - t.elapsed()));
            if (line.isNull()) break;
            out << line;
        }
        return out;
    }
    QString seen() const { return seen_.join(u'\n'); }
    QProcess &process() { return proc_; }

private:
    void split() {
        qsizetype nl;
        while ((nl = partial_.indexOf(u'\n')) >= 0) {
            lines_ << partial_.left(nl);
            partial_.remove(0, nl + 1);
        }
    }
    QProcess proc_;
    QString partial_;
    QStringList lines_;
    QStringList seen_;
};

class MqttBroker {
public:
    enum Kind { Plain, Tls };
    // Tls: a self-signed certificate for "localhost" made here, the only
    // way in.
    // port 0: a free one.
    explicit MqttBroker(Kind kind = Plain, quint16 port = 0) : tls_(kind == Tls), port_(port) {
        if (port_ == 0) port_ = freePort();
        QString config = QStringLiteral("per_listener_settings false\nallow_anonymous true\npersistence false\n"
                                        "listener %1 127.0.0.1\n")
                             .arg(port_);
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
            config += QStringLiteral("certfile %1\nkeyfile %2\n").arg(ca(), dir_.filePath(QStringLiteral("key.pem")));
        }
        QFile conf(dir_.filePath(QStringLiteral("mosquitto.conf")));
        if (conf.open(QIODevice::WriteOnly)) conf.write(config.toUtf8());
        conf.close();
        start();
    }
    static quint16 freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    // The certificate, which is its own CA.
    QString ca() const { return dir_.filePath(QStringLiteral("cert.pem")); }
    ~MqttBroker() { stop(); }

    bool start() {
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start(QStringLiteral("mosquitto"),
                    {QStringLiteral("-c"), dir_.filePath(QStringLiteral("mosquitto.conf"))});
        if (!proc_.waitForStarted()) return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            if (s.waitForConnected(200)) return ready_ = true;
            QTest::qWait(50);
        }
        return ready_ = false;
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
        return pub.waitForFinished(5000) && pub.exitCode() == 0;
    }

private:
    QTemporaryDir dir_;
    bool tls_ = false;
    QProcess proc_;
    quint16 port_ = 0;
    bool ready_ = false;
};

}  // namespace klaxor::test
