// The store and the live settings record: defaults, loading, saving, rules.
#include "settings/livesettings.h"
#include "settings/store.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace klaxor;

class TstStore : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        store = std::make_unique<SettingsStore>(dir->filePath("Klaxor.conf"));
    }

    void absentKeyIsEmpty();
    void defaultsAfterMakereg();
    void loading_data();
    void loading();
    void rules();
    void editsettingsWritesTheRecord();
    void discardReloads();
    void portDevices();
    void userStoreLocation();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SettingsStore> store;
};

void TstStore::absentKeyIsEmpty() {
    QCOMPARE(store->read("callout"), QString());
    store->write("callout", " 12 ");
    QCOMPARE(SettingsStore(dir->filePath("Klaxor.conf")).read("callout"), QString(" 12 "));
}

void TstStore::defaultsAfterMakereg() {
    makereg(*store);
    const LiveSettings live = createLiveSettings(*store);
    QCOMPARE(live.selport, 1);
    QVERIFY(live.comPort[1] && !live.comPort[2] && !live.comPort[3] && !live.comPort[4]);
    QCOMPARE(live.selbaud, QString("1200"));
    QCOMPARE(live.baud, (std::array<bool, 6>{false, false, true, false, false, false}));
    QCOMPARE(live.txtcallout, QString("210"));
    QCOMPARE(live.txtpage, QString("10"));
    QCOMPARE(live.txtgrace, QString("10"));
    QCOMPARE(live.txtnumber, QString("0"));
    QCOMPARE(live.transmitText(), QString("Counter"));
    QCOMPARE(live.chkpound, 1);
    QCOMPARE(live.chkphone, 0);
    QCOMPARE(live.txtresp, QString("0"));
    QCOMPARE(live.txtphhangup, QString("5"));

    // "switch" is written last.
    QFile f(store->fileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("switch=1"));
}

void TstStore::loading_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expect");  // a description of the loaded record
    QTest::newRow("rate not offered") << "baudrate" << "19200" << "baud none, selbaud 19200";
    QTest::newRow("rate with text after") << "baudrate" << "2400 bps" << "baud 2400, selbaud 2400 bps";
    QTest::newRow("rate as real") << "baudrate" << " 9.6e3" << "baud 9600, selbaud  9.6e3";
    QTest::newRow("rate empty") << "baudrate" << "" << "baud none, selbaud ";
    QTest::newRow("both marks") << "phone" << "1" << "pound 0, phone 1";
    QTest::newRow("method empty") << "method" << "" << "method 0";
    QTest::newRow("method letters") << "method" << "two" << "method 0";
    QTest::newRow("method out of range") << "method" << "7" << "method 0";
    QTest::newRow("method none") << "method" << "-1" << "method -1";
    QTest::newRow("comm empty") << "comm" << "" << "port 1";
    QTest::newRow("comm out of range") << "comm" << "5" << "port 1";
    QTest::newRow("comm four") << "comm" << "4" << "port 4";
    QTest::newRow("pound letters") << "pound" << "yes" << "pound 1, phone 0";
    QTest::newRow("pound zero") << "pound" << "0" << "pound 0, phone 0";
    QTest::newRow("phone huge") << "phone" << "99999999999" << "pound 1, phone 0";
}

void TstStore::loading() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expect);
    makereg(*store);
    store->write(key, value);
    const LiveSettings live = createLiveSettings(*store);
    QString baud = "none";
    for (size_t i = 0; i < live.baud.size(); ++i)
        if (live.baud[i]) baud = QString::number(LiveSettings::kBaudRates[i]);
    const QString all = QStringLiteral("baud %1, selbaud %2|pound %3, phone %4|method %5|port %6")
                            .arg(baud, live.selbaud)
                            .arg(live.chkpound)
                            .arg(live.chkphone)
                            .arg(live.transmitIndex)
                            .arg(live.selport);
    QVERIFY2(all.split('|').contains(expect), qPrintable(all));
    if (key == "comm") QVERIFY(live.comPort[live.selport]);
}

void TstStore::rules() {
    LiveSettings live;
    live.checkComPort(3);
    QCOMPARE(live.selport, 3);
    live.checkComPort(2);
    QVERIFY(live.comPort[2] && !live.comPort[3]);
    live.checkBaud(0);
    QCOMPARE(live.selbaud, QString("300"));
    live.setPound(1);
    live.setPhone(1);
    QCOMPARE(live.chkpound, 0);
    live.setPound(1);
    QCOMPARE(live.chkphone, 0);
    live.setPound(0);
    QCOMPARE(live.chkphone, 0);  // unchecking one leaves the other alone
}

void TstStore::editsettingsWritesTheRecord() {
    makereg(*store);
    LiveSettings live = createLiveSettings(*store);
    live.checkComPort(2);
    live.checkBaud(5);
    live.txtcallout = "30";
    live.txtresp = "";
    live.selectTransmit(-1);
    live.setPhone(1);
    store->write("switch", "7");
    editsettings(live, *store);
    QCOMPARE(store->read("comm"), QString("2"));
    QCOMPARE(store->read("baudrate"), QString("9600"));
    QCOMPARE(store->read("callout"), QString("30"));
    QCOMPARE(store->read("transnum"), QString(""));
    QCOMPARE(store->read("method"), QString("-1"));
    QCOMPARE(store->read("pound"), QString("0"));
    QCOMPARE(store->read("phone"), QString("1"));
    QCOMPARE(store->read("switch"), QString("7"));  // never written here
}

void TstStore::discardReloads() {
    makereg(*store);
    LiveSettingsHolder holder(*store);
    QVERIFY(!holder.loaded());
    holder.get().txtcallout = "5";
    QCOMPARE(holder.get().txtcallout, QString("5"));  // the same record
    holder.discard();
    QCOMPARE(holder.get().txtcallout, QString("210"));
}

void TstStore::portDevices() {
    QCOMPARE(store->portDevice(1), QString("/dev/ttyS0"));
    QCOMPARE(store->portDevice(4), QString("/dev/ttyS3"));
    store->setPortDevice(2, "/dev/ttyUSB0");
    QCOMPARE(store->portDevice(2), QString("/dev/ttyUSB0"));
    makereg(*store);
    QCOMPARE(store->portDevice(2), QString("/dev/ttyUSB0"));  // makereg leaves the group alone
}

void TstStore::userStoreLocation() {
    qputenv("XDG_CONFIG_HOME", dir->path().toLocal8Bit());
    SettingsStore user;
    QCOMPARE(user.fileName(), dir->filePath("Klaxor/Klaxor.conf"));
    user.write("grace", "3");
    QFile f(dir->filePath("Klaxor/Klaxor.conf"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("[Startup]\ngrace=3"));
}

QTEST_GUILESS_MAIN(TstStore)
#include "tst_store.moc"
