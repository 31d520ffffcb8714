#pragma once
// The serial devices present, as the system describes them.

#include <QHash>
#include <QList>
#include <QString>

namespace klaxor {

struct SerialDevice {
    QString systemPath;  // "/dev/ttyACM0"
    // Its name under /dev/serial/by-id, which stays the same whatever order
    // devices are plugged in; empty where the system gives none.
    QString stablePath;
    QString description;
    QString manufacturer;
    bool operator==(const SerialDevice &) const = default;
};

// The links in folder, by the device each resolves to; of several links to
// one device, the first by name.
QHash<QString, QString> stableNames(const QString &folder);

QList<SerialDevice> presentSerialDevices(const QString &byIdFolder = QStringLiteral("/dev/serial/by-id"));

}  // namespace klaxor
