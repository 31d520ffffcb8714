#include "portlock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/types.h>

namespace klaxor {

namespace {

// The lock's name for a device: its path below /dev, or the whole path
// for one elsewhere, with each "/" made "_" ("/dev/pts/3" is "LCK..pts_3").
QString lockName(const QString &devicePath) {
    QString name = devicePath;
    if (name.startsWith(QLatin1String("/dev/"))) name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

// The first line holds the process number, in ASCII, often right-aligned
// in ten places; later lines, where a program writes any, are its own.
std::optional<qint64> lockPid(const QString &file) {
    QFile lock(file);
    if (!lock.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = lock.readLine(64).trimmed();
    bool ok = false;
    const qint64 pid = line.toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return pid;
}

bool running(qint64 pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

QString processName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(comm.readLine(256).trimmed());
}

}  // namespace

QStringList defaultLockFolders() { return {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")}; }

std::optional<PortHolder> portHolder(const QString &devicePath, const QStringList &folders) {
    if (devicePath.isEmpty()) return std::nullopt;
    QStringList names{lockName(devicePath)};
    const QString resolved = QFileInfo(devicePath).canonicalFilePath();
    if (!resolved.isEmpty() && lockName(resolved) != names.first()) names.append(lockName(resolved));
    for (const QString &folder : folders)
        for (const QString &name : names) {
            const std::optional<qint64> pid = lockPid(folder + QLatin1Char('/') + name);
            // A lock left by a process that has ended holds nothing.
            if (pid && running(*pid)) return PortHolder{*pid, processName(*pid)};
        }
    return std::nullopt;
}

}  // namespace klaxor
