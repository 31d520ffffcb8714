// A port's USB device found through sysfs, and a port found again after it
// came back under another name: on fake sysfs and /dev trees laid out as
// the kernel and udev lay them out (these machines have no USB bus).
#include "modem/usbdevice.h"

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

namespace {

void write(const QString &path, const QString &text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8() + '\n');
}

void link(const QString &target, const QString &at) {
    QDir().mkpath(QFileInfo(at).path());
    QFile::remove(at);
    QVERIFY2(QFile::link(target, at), qPrintable(at));
}

}  // namespace

void TstUsbDevice::init() {
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
}

SerialFolders TstUsbDevice::folders() const {
    const QString r = root_->path();
    return {r + QStringLiteral("/dev/serial/by-id"), r + QStringLiteral("/dev/serial/by-path"),
            r + QStringLiteral("/sys"), r + QStringLiteral("/dev")};
}

void TstUsbDevice::lay(const QStringList &ttys) {
    const QString r = root_->path();
    QDir(r + QStringLiteral("/sys")).removeRecursively();
    QDir(r + QStringLiteral("/dev")).removeRecursively();
    QDir().mkpath(r + QStringLiteral("/sys/class/tty"));
    QDir().mkpath(r + QStringLiteral("/dev/serial/by-id"));
    QDir().mkpath(r + QStringLiteral("/dev/serial/by-path"));
    // A motherboard port: on no USB device.
    const QString pnp = r + QStringLiteral("/sys/devices/pnp0/00:01");
    QDir().mkpath(pnp + QStringLiteral("/tty/ttyS0"));
    link(QStringLiteral("../../../00:01"), pnp + QStringLiteral("/tty/ttyS0/device"));
    link(QStringLiteral("../../devices/pnp0/00:01/tty/ttyS0"), r + QStringLiteral("/sys/class/tty/ttyS0"));
    write(r + QStringLiteral("/dev/ttyS0"), {});

    for (const QString &layout : ttys) {
        const QStringList f = layout.split(QLatin1Char('|'));
        const QString tty = f[0], port = f.value(7, QStringLiteral("2"));
        const QString usb = r + QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-") + port;
        const QString iface =
            usb + QStringLiteral("/1-") + port + QStringLiteral(":1.") + QString::number(f[4].toInt());
        write(usb + QStringLiteral("/busnum"), QStringLiteral("1"));
        write(usb + QStringLiteral("/devnum"), QString::number(4 + port.toInt()));
        write(usb + QStringLiteral("/idVendor"), f[1]);
        write(usb + QStringLiteral("/idProduct"), f[2]);
        if (!f[3].isEmpty()) write(usb + QStringLiteral("/serial"), f[3]);
        write(iface + QStringLiteral("/bInterfaceNumber"), f[4]);
        QString classDir;
        if (tty.startsWith(QLatin1String("ttyUSB"))) {
            // usb-serial: the port is a device of its own below the interface.
            classDir = iface + QLatin1Char('/') + tty + QStringLiteral("/tty/") + tty;
            QDir().mkpath(classDir);
            link(QStringLiteral("../../../") + tty, classDir + QStringLiteral("/device"));
        } else {
            classDir = iface + QStringLiteral("/tty/") + tty;
            QDir().mkpath(classDir);
            link(QStringLiteral("../../../1-") + port + QStringLiteral(":1.") + QString::number(f[4].toInt()),
                 classDir + QStringLiteral("/device"));
        }
        link(QDir(r + QStringLiteral("/sys/class/tty")).relativeFilePath(classDir),
             r + QStringLiteral("/sys/class/tty/") + tty);
        write(r + QStringLiteral("/dev/") + tty, {});
        if (!f.value(5).isEmpty())
            link(QStringLiteral("../../") + tty, r + QStringLiteral("/dev/serial/by-id/") + f[5]);
        if (!f.value(6).isEmpty())
            link(QStringLiteral("../../") + tty, r + QStringLiteral("/dev/serial/by-path/") + f[6]);
    }
}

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
    write(usb->usbfsNode(folders().devRoot), {});
    QVERIFY(!resetter.reset(*usb, &error));
    QCOMPARE(error, QString::fromLocal8Bit(std::strerror(ENOTTY)));
}

QTEST_GUILESS_MAIN(TstUsbDevice)
#include "tst_usbdevice.moc"
