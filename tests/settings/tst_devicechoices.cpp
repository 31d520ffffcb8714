// The Device list built from port lists as the system might give them.
#include "settings/setupactions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace klaxor;

// Turns made-up lists of serial devices into choices and checks their order, paths and labels,
// then looks up device names among such choices. The declaration here lets a list of SerialDevice
// be a column of test data. choices() needs no real devices, as the lists are written out in the
// rows. choiceFor() creates a file and links in a temporary folder, because its lookups must
// follow links.
Q_DECLARE_METATYPE(QList<SerialDevice>)

class TstDeviceChoices : public QObject {
    Q_OBJECT
private slots:
    void choices_data();
    void choices();
    void choiceFor_data();
    void choiceFor();
};

void TstDeviceChoices::choices_data() {
    QTest::addColumn<QList<SerialDevice>>("present");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("none") << QList<SerialDevice>{} << QStringList{} << QStringList{};
    // Numbers are compared as numbers: S2 comes before S10, where plain text order would put S10
    // first.
    QTest::newRow("numbers in order") << QList<SerialDevice>{{"/dev/ttyS10", {}, {}, {}},
                                                             {"/dev/ttyS2", {}, {}, {}},
                                                             {"/dev/ttyACM0", {}, {}, {}}}
                                      << QStringList{"/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyS10"}
                                      << QStringList{"/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyS10"};
    QTest::newRow("the stable name first, the short one beside it")
        << QList<SerialDevice>{{"/dev/ttyACM0", "/dev/serial/by-id/usb-Example_Modem-if00", "USB Modem", "Example"}}
        << QStringList{"/dev/serial/by-id/usb-Example_Modem-if00"}
        << QStringList{"/dev/serial/by-id/usb-Example_Modem-if00 (ttyACM0, USB Modem, Example)"};
    // The maker is left out of the label because the description contains it, upper and lower case
    // aside.
    QTest::newRow("a maker the description names already")
        << QList<SerialDevice>{{"/dev/ttyUSB0", {}, "Example USB Modem", "example"}} << QStringList{"/dev/ttyUSB0"}
        << QStringList{"/dev/ttyUSB0 (Example USB Modem)"};
    QTest::newRow("a maker only") << QList<SerialDevice>{{"/dev/ttyUSB0", {}, {}, "Example"}}
                                  << QStringList{"/dev/ttyUSB0"} << QStringList{"/dev/ttyUSB0 (Example)"};
    // Sorted by stable name where there is one, so usb-A comes first although its short name,
    // ttyACM1, is the later of the two.
    QTest::newRow("ordered by the path they put in the record")
        << QList<SerialDevice>{{"/dev/ttyACM0", "/dev/serial/by-id/usb-B", {}, {}},
                               {"/dev/ttyS0", {}, {}, {}},
                               {"/dev/ttyACM1", "/dev/serial/by-id/usb-A", {}, {}}}
        << QStringList{"/dev/serial/by-id/usb-A", "/dev/serial/by-id/usb-B", "/dev/ttyS0"}
        << QStringList{"/dev/serial/by-id/usb-A (ttyACM1)", "/dev/serial/by-id/usb-B (ttyACM0)", "/dev/ttyS0"};
}

void TstDeviceChoices::choices() {
    QFETCH(QList<SerialDevice>, present);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, labels);
    QStringList gotPaths, gotLabels;
    for (const DeviceChoice &c : deviceChoices(present)) {
        gotPaths.append(c.path);
        gotLabels.append(c.label);
    }
    QCOMPARE(gotPaths, paths);
    QCOMPARE(gotLabels, labels);
    // This text is in none of the expected labels, so deviceChoices() does not add such an entry
    // itself.
    QCOMPARE(texts::otherDevice(), QString("Other..."));
}

void TstDeviceChoices::choiceFor_data() {
    QTest::addColumn<QString>("device");  // "@dir/" starts a path in the test's folder
    QTest::addColumn<int>("index");
    // The test does not create this link, so the name has to match as text.
    QTest::newRow("the stable name") << "/dev/serial/by-id/usb-Example_Modem-if00" << 0;
    QTest::newRow("the device's own name") << "@dir/ttyACM0" << 0;
    QTest::newRow("another link to it") << "@dir/modem" << 0;
    // Goes through modem2 and modem to ttyACM0, so one step of following links is not enough.
    QTest::newRow("a link to a link to it") << "@dir/modem2" << 0;
    QTest::newRow("a plain port") << "/dev/ttyS0" << 1;
    QTest::newRow("blanks around it") << " /dev/ttyS0 " << 1;
    // No choice matches, which is reported as -1.
    QTest::newRow("not present") << "/dev/ttyS1" << -1;
    QTest::newRow("a pseudo-terminal") << "/dev/pts/3" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TstDeviceChoices::choiceFor() {
    QFETCH(QString, device);
    QFETCH(int, index);
    QTemporaryDir dir;
    const QString acm = dir.filePath("ttyACM0");
    // A real file, so that the links made below lead to something that exists.
    QFile f(acm);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(QFile::link(acm, dir.filePath("modem")));
    QVERIFY(QFile::link(dir.filePath("modem"), dir.filePath("modem2")));
    // The first device is listed by its stable name, which sorts before /dev/ttyS0, hence the
    // indexes 0 and 1 in the rows.
    const QList<DeviceChoice> choices =
        deviceChoices({{acm, "/dev/serial/by-id/usb-Example_Modem-if00", {}, {}}, {"/dev/ttyS0", {}, {}, {}}});
    // The rows are built before this folder exists, so its path is filled in here.
    device.replace("@dir", dir.path());
    QCOMPARE(deviceChoiceIndex(choices, device), index);
}

QTEST_MAIN(TstDeviceChoices)
#include "tst_devicechoices.moc"
