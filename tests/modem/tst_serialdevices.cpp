// The stable names of serial devices, from a folder of links as udev makes
// /dev/serial/by-id.
#include "modem/serialdevices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace klaxor;

class TstSerialDevices : public QObject {
    Q_OBJECT
private slots:
    void stableNames();
};

void TstSerialDevices::stableNames() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("by-id"));
    const QString byId = dir.filePath("by-id");
    auto device = [&](const QString &name) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    device("ttyACM0");
    device("ttyUSB0");
    QVERIFY(QFile::link(dir.filePath("ttyACM0"), byId + "/usb-Example_Modem-if00"));
    // Two names for one device: the first by name stands for it.
    QVERIFY(QFile::link(dir.filePath("ttyUSB0"), byId + "/usb-B-port0"));
    QVERIFY(QFile::link(dir.filePath("ttyUSB0"), byId + "/usb-A-port0"));
    QVERIFY(QFile::link(dir.filePath("gone"), byId + "/usb-Unplugged-if00"));  // dangling
    device("by-id/not-a-link");

    const QHash<QString, QString> names = klaxor::stableNames(byId);
    QCOMPARE(names.size(), 2);
    QCOMPARE(names.value(dir.filePath("ttyACM0")), byId + "/usb-Example_Modem-if00");
    QCOMPARE(names.value(dir.filePath("ttyUSB0")), byId + "/usb-A-port0");
    QVERIFY(klaxor::stableNames(dir.filePath("absent")).isEmpty());
}

QTEST_MAIN(TstSerialDevices)
#include "tst_serialdevices.moc"
