/*
 * Pairs each serial port Qt reports with its by-id link by resolving both to the same canonical
 * device path.
 */
#include "serialdevices.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace klaxor {

QHash<QString, QString> stableNames(const QString &folder) {
    QHash<QString, QString> names;
    // Device nodes, and links to them, count as system entries, so without QDir::System they would
    // be left out.
    const QFileInfoList links =
        QDir(folder).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        if (!link.isSymLink()) continue;
        const QString device = link.canonicalFilePath();
        // A dangling link resolves to an empty path and is skipped.
        if (!device.isEmpty() && !names.contains(device)) names.insert(device, link.absoluteFilePath());
    }
    return names;
}

QList<SerialDevice> presentSerialDevices(const QString &byIdFolder) {
    const QHash<QString, QString> stable = stableNames(byIdFolder);
    QList<SerialDevice> devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString path = info.systemLocation();
        const QString resolved = QFileInfo(path).canonicalFilePath();
        // A path that does not resolve is looked up as it stands; no match leaves stablePath
        // empty.
        devices.append(
            {path, stable.value(resolved.isEmpty() ? path : resolved), info.description(), info.manufacturer()});
    }
    return devices;
}

}  // namespace klaxor
