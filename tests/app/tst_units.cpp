// The systemd units as installed: staged with DESTDIR under the package's
// prefix, then checked by systemd-analyze.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString read(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class TstUnits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void installed_data();
    void installed();
    void verified_data();
    void verified();
    void confined_data();
    void confined();

private:
    QString unit(const QString &path) const { return stage.filePath("usr/lib/systemd/" + path); }

    QTemporaryDir stage;
    QTemporaryDir work;
};

void TstUnits::initTestCase() {
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DESTDIR", stage.path());
    install.setProcessEnvironment(env);
    install.start(QStringLiteral(KLAXOR_CMAKE), {"--install", QStringLiteral(KLAXOR_BUILD_DIR), "--prefix", "/usr"});
    QVERIFY(install.waitForFinished(120'000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
}

void TstUnits::installed_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("user") << "user/klaxord.service"
                          << QStringList{"ExecStart=/usr/bin/klaxord",
                                         "Documentation=man:klaxord(8)",
                                         "Type=notify",
                                         "NotifyAccess=main",
                                         "WatchdogSec=30",
                                         "ExecReload=/bin/kill -HUP $MAINPID",
                                         "Restart=on-failure",
                                         "WantedBy=default.target",
                                         "SystemCallErrorNumber=EPERM",
                                         "ReadWritePaths=-%E/Klaxor -%h/.local/state/Klaxor %t /run/lock"};
    // The instance lock goes to the runtime folder: the store's is not the service's to write.
    QTest::newRow("system template") << "system/klaxord@.service"
                                     << QStringList{"ExecStart=/usr/bin/klaxord --settings /etc/klaxor/%i",
                                                    "DynamicUser=yes",
                                                    "SupplementaryGroups=dialout klaxor",
                                                    "StateDirectory=klaxor/%i",
                                                    "Type=notify",
                                                    "NotifyAccess=main",
                                                    "WatchdogSec=30",
                                                    "ExecReload=/bin/kill -HUP $MAINPID",
                                                    "Restart=on-failure",
                                                    "WantedBy=multi-user.target",
                                                    "SystemCallErrorNumber=EPERM",
                                                    "RuntimeDirectory=klaxor/%i",
                                                    "RuntimeDirectoryMode=0700",
                                                    "Environment=XDG_RUNTIME_DIR=%t/klaxor/%i",
                                                    "ReadWritePaths=/run/lock",
                                                    "Wants=network-online.target",
                                                    "After=network-online.target",
                                                    "Wants=modprobe@cdc_acm.service modprobe@usbserial.service",
                                                    "After=modprobe@cdc_acm.service modprobe@usbserial.service"};
}

void TstUnits::installed() {
    QFETCH(QString, path);
    QFETCH(QStringList, lines);
    const QStringList got = read(unit(path)).split('\n');
    for (const QString &line : lines) QVERIFY2(got.contains(line), qPrintable(line));
    // The journal reads the priority prefixes the service writes.
    QVERIFY(got.filter("SyslogLevelPrefix=").isEmpty());
    // Not PrivateUsers= (the dialout group) nor PrivateDevices= (the modem).
    QVERIFY(got.filter(QRegularExpression("^Private(Users|Devices)=")).isEmpty());
    QVERIFY(QFileInfo(stage.filePath("usr/bin/klaxord")).isExecutable());
    QVERIFY(QFileInfo(stage.filePath("usr/bin/klaxor")).isExecutable());
    QVERIFY(QFileInfo::exists(stage.filePath("usr/share/man/man8/klaxord.8.gz")));  // what Documentation= names
}

void TstUnits::verified_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<bool>("user");
    QTest::newRow("user") << "user/klaxord.service"
                          << "klaxord.service" << true;
    QTest::newRow("system template") << "system/klaxord@.service"
                                     << "klaxord@line1.service" << false;
}

void TstUnits::verified() {
    QFETCH(QString, path);
    QFETCH(QString, instance);
    QFETCH(bool, user);
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty()) QSKIP("no systemd-analyze here");

    // systemd-analyze looks for the program where the unit names it; the
    // staged copy stands in for /usr/bin, nothing else of the unit changes.
    QString text = read(unit(path));
    text.replace("=/usr/bin/klaxord", "=" + stage.filePath("usr/bin/klaxord"));
    QFile copy(work.filePath(QFileInfo(path).fileName()));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(text.toUtf8());
    copy.close();

    QProcess verify;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QVERIFY(QDir().mkpath(work.filePath("run")));
    env.insert("XDG_RUNTIME_DIR", work.filePath("run"));
    verify.setProcessEnvironment(env);
    QStringList args;
    if (user) args << "--user";
    // The manual page is the package's, not installed where this runs.
    verify.start(analyze, args << "verify"
                               << "--man=no" << work.filePath(instance));
    QVERIFY(verify.waitForFinished(60'000));
    const QByteArray said = verify.readAllStandardError() + verify.readAllStandardOutput();
    QVERIFY2(verify.exitCode() == 0 && said.isEmpty(), said.constData());
}

void TstUnits::confined_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<bool>("user");
    QTest::addColumn<double>("ceiling");
    // A user manager cannot narrow the capability bounding set, which costs
    // the user unit the rest of the way.
    QTest::newRow("user") << "user/klaxord.service"
                          << "klaxord.service" << true << 5.7;
    QTest::newRow("system template") << "system/klaxord@.service"
                                     << "klaxord@line1.service" << false << 4.0;
}

// systemd's own rating of the confinement, and what would fail a start.
void TstUnits::confined() {
    QFETCH(QString, path);
    QFETCH(QString, instance);
    QFETCH(bool, user);
    QFETCH(double, ceiling);
    const QStringList lines = read(unit(path)).split('\n');
    if (user) {
        // Each shrinks the bounding set, which ends a user unit's start in 218/CAPABILITIES.
        const QRegularExpression failsStart(
            "^(CapabilityBoundingSet|AmbientCapabilities|ProtectKernelModules|ProtectKernelLogs|ProtectClock)=");
        QVERIFY2(lines.filter(failsStart).isEmpty(), qPrintable(lines.filter(failsStart).join('\n')));
    }
    // SIGSYS cannot be caught: a refused call must fail, not kill a held line.
    if (!lines.filter(QRegularExpression("^SystemCallFilter=")).isEmpty())
        QVERIFY(lines.contains("SystemCallErrorNumber=EPERM"));

    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty()) QSKIP("no systemd-analyze here");
    QFile copy(work.filePath(instance));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(read(unit(path)).toUtf8());
    copy.close();
    QProcess rate;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QVERIFY(QDir().mkpath(work.filePath("run")));
    env.insert("XDG_RUNTIME_DIR", work.filePath("run"));
    env.insert("SYSTEMD_COLORS", "0");
    rate.setProcessEnvironment(env);
    QStringList args;
    if (user) args << "--user";
    rate.start(analyze, args << "security"
                             << "--offline=yes"
                             << "--no-pager" << work.filePath(instance));
    QVERIFY(rate.waitForFinished(60'000));
    const QString said = QString::fromUtf8(rate.readAllStandardOutput() + rate.readAllStandardError());
    const QRegularExpressionMatch overall =
        QRegularExpression(R"(Overall exposure level for \S+: (\d+\.\d))").match(said);
    QVERIFY2(overall.hasMatch(), qPrintable(said));
    const double level = overall.captured(1).toDouble();
    QVERIFY2(level <= ceiling, qPrintable(said));
}

QTEST_GUILESS_MAIN(TstUnits)
#include "tst_units.moc"
