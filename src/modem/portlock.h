#pragma once
// Who holds a serial port, as the lock file of the UUCP convention
// ("LCK..ttyS0" in /var/lock) names it. Read only: Klaxor's own lock is
// the one the serial port library takes as it opens the port.

#include <QString>
#include <QStringList>
#include <optional>

namespace klaxor {

struct PortHolder {
    qint64 pid = 0;
    QString name;  // the process's name, empty where the system does not say
    bool operator==(const PortHolder &) const = default;
};

// The lock file's name for a device: its path below /dev, or the whole
// path for one elsewhere, with each "/" made "_" ("/dev/pts/3" is
// "LCK..pts_3").
QString lockFileName(const QString &devicePath);

// Where programs put their port lock files on this system.
QStringList defaultLockFolders();

// The live process a lock file for the device names, looked for in folders
// in order, under the device's own name and under the name its links
// resolve to (a "/dev/serial/by-id/..." link is locked as "ttyACM0" by
// some programs and by its own path by others).
std::optional<PortHolder> portHolder(const QString &devicePath, const QStringList &folders);

}  // namespace klaxor
