// A port's USB device found through sysfs, and a port found again after it
// came back under another name: on fake sysfs and /dev trees laid out as
// the kernel and udev lay them out (these machines have no USB bus).
#include "modem/usbdevice.h"
#include "support/usbtree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace klaxor;

Q_DECLARE_METATYPE(PortFound::How)

class TstUsbDevice : public QObject {
    Q_OBJECT
private slots:
    void init();
    void deviceOfTty_data();
    void deviceOfTty();
    void foundAgain_data();
    void foundAgain();
    void resetReportsWhyItFailed();

private:
    // One tty: "ttyACM0|vendor|product|serial|interface|by-id name|by-path name|hub port".
    void lay(const QStringList &ttys);
    SerialFolders folders() const;
    std::unique_ptr<QTemporaryDir> root_;
};

void TstUsbDevice::init() {
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
}

SerialFolders TstUsbDevice::folders() const { return test::usbFolders(root_->path()); }

void TstUsbDevice::lay(const QStringList &ttys) { test::layUsbTree(root_->path(), ttys); }

void TstUsbDevice::deviceOfTty_data() {
    QTest::addColumn<QString>("tty");
    QTest::addColumn<bool>("usb");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("identity");
    QTest::newRow("usb-serial adapter") << "ttyUSB0" << true << "/dev/bus/usb/001/006"
                                        << QStringList{"0403", "6001", "A12345", "00"};
    QTest::newRow("ACM modem, its third interface")
        << "ttyACM2" << true << "/dev/bus/usb/001/007" << QStringList{"1e0e", "9001", "", "02"};
    QTest::newRow("given as a device path")
        << "/dev/ttyACM2" << true << "/dev/bus/usb/001/007" << QStringList{"1e0e", "9001", "", "02"};
    QTest::newRow("motherboard port") << "ttyS0" << false << "" << QStringList{};
    QTest::newRow("no such tty") << "ttyACM9" << false << "" << QStringList{};
    QTest::newRow("pty") << "/dev/pts/3" << false << "" << QStringList{};
}

void TstUsbDevice::deviceOfTty() {
    QFETCH(QString, tty);
    QFETCH(bool, usb);
    QFETCH(QString, node);
    QFETCH(QStringList, identity);
    lay({QStringLiteral("ttyUSB0|0403|6001|A12345|00|||2"), QStringLiteral("ttyACM2|1e0e|9001||02|||3")});
    const auto found = usbDeviceOfTty(tty, folders().sysRoot);
    QCOMPARE(found.has_value(), usb);
    if (!usb) return;
    QCOMPARE(found->usbfsNode(), node);
    QCOMPARE((QStringList{found->identity.vendor, found->identity.product, found->identity.serial,
                          found->identity.interface}),
             identity);
    QVERIFY(QFileInfo::exists(found->sysfsPath + QStringLiteral("/busnum")));
}

void TstUsbDevice::foundAgain_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("chosen");  // under the fake /dev
    QTest::addColumn<PortFound::How>("how");
    QTest::addColumn<QString>("path");  // under the fake /dev; empty for none

    const QString id = QStringLiteral("usb-Sierra_MC7304_ABC-if02-port0");
    const QString path = QStringLiteral("pci-0000:00:14.0-usb-0:2:1.2-port0");
    QTest::newRow("still where it was") << QStringList{"ttyACM0|1199|68c0|ABC|02|" + id + "|" + path}
                                        << QStringList{"ttyACM0|1199|68c0|ABC|02|" + id + "|" + path} << "ttyACM0"
                                        << PortFound::How::Same << "ttyACM0";
    QTest::newRow("moved: its by-id link")
        << QStringList{"ttyACM0|1199|68c0|ABC|02|" + id + "|" + path}
        << QStringList{"ttyACM1|1199|68c0|ABC|02|" + id + "|" + path} << "ttyACM0" << PortFound::How::ById << "ttyACM1";
    QTest::newRow("moved: its by-path link")
        << QStringList{"ttyUSB0|0403|6001||00||" + path} << QStringList{"ttyUSB1|0403|6001||00||" + path} << "ttyUSB0"
        << PortFound::How::ByPath << "ttyUSB1";
    QTest::newRow("moved: its identity") << QStringList{"ttyACM0|1199|68c0|ABC|02||"}
                                         << QStringList{"ttyACM3|1199|68c0|ABC|00|||2", "ttyACM4|1199|68c0|ABC|02|||2"}
                                         << "ttyACM0" << PortFound::How::ByIdentity << "ttyACM4";
    // Another device took the old name: not the modem.
    QTest::newRow("another device on the old name")
        << QStringList{"ttyUSB0|1199|68c0|ABC|02|" + id + "|"}
        << QStringList{"ttyUSB0|0403|6001|ZZZ|00|||4", "ttyUSB1|1199|68c0|ABC|02|" + id + "||2"} << "ttyUSB0"
        << PortFound::How::ById << "ttyUSB1";
    QTest::newRow("the by-id link chosen follows by itself")
        << QStringList{"ttyACM0|1199|68c0|ABC|02|" + id + "|"} << QStringList{"ttyACM1|1199|68c0|ABC|02|" + id + "|"}
        << "serial/by-id/" + id << PortFound::How::Same << "serial/by-id/" + id;
    QTest::newRow("two adapters with no serial")
        << QStringList{"ttyUSB0|0403|6001||00|||2"}
        << QStringList{"ttyUSB1|0403|6001||00|||2", "ttyUSB2|0403|6001||00|||3"} << "ttyUSB0"
        << PortFound::How::Ambiguous << "";
    QTest::newRow("gone") << QStringList{"ttyACM0|1199|68c0|ABC|02|" + id + "|"} << QStringList{} << "ttyACM0"
                          << PortFound::How::NotFound << "";
}

void TstUsbDevice::foundAgain() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, chosen);
    QFETCH(PortFound::How, how);
    QFETCH(QString, path);
    const QString dev = folders().devRoot + QLatin1Char('/');
    lay(before);
    const PortTrail trail = trailOf(dev + chosen, folders());
    QVERIFY(!trail.identity.isEmpty());
    lay(after);
    const PortFound found = findAgain(trail, folders());
    QCOMPARE(found.how, how);
    const QString expected = path.isEmpty() ? QString() : dev + path;
    QCOMPARE(found.path, how == PortFound::How::Same ? expected : QFileInfo(expected).canonicalFilePath());
}

void TstUsbDevice::resetReportsWhyItFailed() {
    lay({QStringLiteral("ttyACM0|1199|68c0|ABC|02|||2")});
    const auto usb = usbDeviceOfTty(QStringLiteral("ttyACM0"), folders().sysRoot);
    QVERIFY(usb);
    // No usbfs node under the fake /dev: the reason, not a silent success.
    UsbfsResetter resetter(folders().devRoot);
    QString error;
    QVERIFY(!resetter.reset(*usb, &error));
    QCOMPARE(error, QString::fromLocal8Bit(std::strerror(ENOENT)));
    // A node that is no usbfs device refuses the request.
    test::writeFile(usb->usbfsNode(folders().devRoot), {});
    QVERIFY(!resetter.reset(*usb, &error));
    QCOMPARE(error, QString::fromLocal8Bit(std::strerror(ENOTTY)));
}

QTEST_GUILESS_MAIN(TstUsbDevice)
#include "tst_usbdevice.moc"
