// The autostart entry's Exec line, quoted as desktop entries ask.
#include "settings/autostart.h"

#include <QtTest>

using namespace klaxor;

// Builds the entry for several command lines and looks for the expected Exec line among its lines,
// along with the header and the type. Each row pairs an argument list with the exact bytes it must
// become.
class TstAutostart : public QObject {
    Q_OBJECT
private slots:
    void execLine_data();
    void execLine();
};

void TstAutostart::execLine_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QByteArray>("exec");
    QTest::newRow("plain") << QStringList{"/usr/bin/klaxor"} << QByteArray("Exec=/usr/bin/klaxor");
    QTest::newRow("settings folder") << QStringList{"/usr/bin/klaxor", "--settings", "/home/a/.klax"}
                                     << QByteArray("Exec=/usr/bin/klaxor --settings /home/a/.klax");
    // The blank puts quotes around the whole argument; arguments without special characters stay
    // bare.
    QTest::newRow("space") << QStringList{"/opt/my apps/klaxor"} << QByteArray("Exec=\"/opt/my apps/klaxor\"");
    // Reserved characters escaped inside the quotes, then backslashes and
    // percent signs once more for the value.
    QTest::newRow("reserved") << QStringList{"/k", "a$b\"c`d\\e"}
                              << QByteArray("Exec=/k \"a\\\\$b\\\\\"c\\\\`d\\\\\\\\e\"");
    // A percent sign alone is enough to call for quotes, and it is doubled inside them.
    QTest::newRow("percent") << QStringList{"/k", "100%"} << QByteArray("Exec=/k \"100%%\"");
}

void TstAutostart::execLine() {
    QFETCH(QStringList, command);
    QFETCH(QByteArray, exec);
    const QList<QByteArray> lines = autostartEntry(command).split('\n');
    QCOMPARE(lines.first(), QByteArray("[Desktop Entry]"));
    QVERIFY(lines.contains("Type=Application"));
    // The whole line must match, wherever it stands in the entry; on failure the complete entry is
    // printed.
    QVERIFY2(lines.contains(exec), autostartEntry(command).constData());
}

QTEST_GUILESS_MAIN(TstAutostart)
#include "tst_autostart.moc"
