// The systemd units as installed: staged with DESTDIR under the package's
// prefix, then checked by systemd-analyze.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
                                         "WantedBy=default.target"};
    QTest::newRow("system template") << "system/klaxord@.service"
                                     << QStringList{"ExecStart=/usr/bin/klaxord --settings /etc/klaxor/%i",
                                                    "DynamicUser=yes",
                                                    "SupplementaryGroups=dialout",
                                                    "StateDirectory=klaxor/%i",
                                                    "Type=notify",
                                                    "NotifyAccess=main",
                                                    "WatchdogSec=30",
                                                    "ExecReload=/bin/kill -HUP $MAINPID",
                                                    "Restart=on-failure",
                                                    "WantedBy=multi-user.target"};
}

void TstUnits::installed() {
    QFETCH(QString, path);
    QFETCH(QStringList, lines);
    const QStringList got = read(unit(path)).split('\n');
    for (const QString &line : lines) QVERIFY2(got.contains(line), qPrintable(line));
    // The journal reads the priority prefixes the service writes.
    QVERIFY(got.filter("SyslogLevelPrefix=").isEmpty());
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

QTEST_GUILESS_MAIN(TstUnits)
#include "tst_units.moc"
