#pragma once
// Fake sysfs and /dev trees laid out as the kernel and udev lay them out,
// for the tests of USB devices (these machines have no USB bus).

#include "modem/usbdevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtTest>

namespace klaxor::test {

inline void writeFile(const QString &path, const QString &text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8() + '\n');
}

inline void linkAt(const QString &target, const QString &at) {
    QDir().mkpath(QFileInfo(at).path());
    QFile::remove(at);
    QVERIFY2(QFile::link(target, at), qPrintable(at));
}

inline SerialFolders usbFolders(const QString &r) {
    return {r + QStringLiteral("/dev/serial/by-id"), r + QStringLiteral("/dev/serial/by-path"),
            r + QStringLiteral("/sys"), r + QStringLiteral("/dev")};
}

// Lays the trees under r afresh: a motherboard ttyS0, and a USB tty for
// each layout, "ttyACM0|vendor|product|serial|interface|by-id name|by-path
// name|hub port".
inline void layUsbTree(const QString &r, const QStringList &ttys) {

    QDir(r + QStringLiteral("/sys")).removeRecursively();
    QDir(r + QStringLiteral("/dev")).removeRecursively();
    QDir().mkpath(r + QStringLiteral("/sys/class/tty"));
    QDir().mkpath(r + QStringLiteral("/dev/serial/by-id"));
    QDir().mkpath(r + QStringLiteral("/dev/serial/by-path"));
    // A motherboard port: on no USB device.
    const QString pnp = r + QStringLiteral("/sys/devices/pnp0/00:01");
    QDir().mkpath(pnp + QStringLiteral("/tty/ttyS0"));
    linkAt(QStringLiteral("../../../00:01"), pnp + QStringLiteral("/tty/ttyS0/device"));
    linkAt(QStringLiteral("../../devices/pnp0/00:01/tty/ttyS0"), r + QStringLiteral("/sys/class/tty/ttyS0"));
    writeFile(r + QStringLiteral("/dev/ttyS0"), {});

    for (const QString &layout : ttys) {
        const QStringList f = layout.split(QLatin1Char('|'));
        const QString tty = f[0], port = f.value(7, QStringLiteral("2"));
        const QString usb = r + QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-") + port;
        const QString iface =
            usb + QStringLiteral("/1-") + port + QStringLiteral(":1.") + QString::number(f[4].toInt());
        writeFile(usb + QStringLiteral("/busnum"), QStringLiteral("1"));
        writeFile(usb + QStringLiteral("/devnum"), QString::number(4 + port.toInt()));
        writeFile(usb + QStringLiteral("/idVendor"), f[1]);
        writeFile(usb + QStringLiteral("/idProduct"), f[2]);
        if (!f[3].isEmpty()) writeFile(usb + QStringLiteral("/serial"), f[3]);
        writeFile(iface + QStringLiteral("/bInterfaceNumber"), f[4]);
        QString classDir;
        if (tty.startsWith(QLatin1String("ttyUSB"))) {
            // usb-serial: the port is a device of its own below the interface.
            classDir = iface + QLatin1Char('/') + tty + QStringLiteral("/tty/") + tty;
            QDir().mkpath(classDir);
            linkAt(QStringLiteral("../../../") + tty, classDir + QStringLiteral("/device"));
        } else {
            classDir = iface + QStringLiteral("/tty/") + tty;
            QDir().mkpath(classDir);
            linkAt(QStringLiteral("../../../1-") + port + QStringLiteral(":1.") + QString::number(f[4].toInt()),
                   classDir + QStringLiteral("/device"));
        }
        linkAt(QDir(r + QStringLiteral("/sys/class/tty")).relativeFilePath(classDir),
               r + QStringLiteral("/sys/class/tty/") + tty);
        writeFile(r + QStringLiteral("/dev/") + tty, {});
        if (!f.value(5).isEmpty())
            linkAt(QStringLiteral("../../") + tty, r + QStringLiteral("/dev/serial/by-id/") + f[5]);
        if (!f.value(6).isEmpty())
            linkAt(QStringLiteral("../../") + tty, r + QStringLiteral("/dev/serial/by-path/") + f[6]);
    }
}

}  // namespace klaxor::test
