#include "portlock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

namespace klaxor {

namespace {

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

// When a process started, in seconds since the epoch (the system's boot
// time and the process's start after it), where the system says.
std::optional<qint64> startedAt(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile system(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !system.open(QIODevice::ReadOnly)) return std::nullopt;
    // The name in parentheses may hold anything; the start time is the
    // 20th field after it.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    const long ticks = ::sysconf(_SC_CLK_TCK);
    bool ok = false;
    const qint64 start = fields.size() > 19 ? fields[19].toLongLong(&ok) : 0;
    if (!ok || ticks <= 0) return std::nullopt;
    for (const QByteArray &entry : system.readAll().split('\n'))
        if (entry.startsWith("btime ")) {
            const qint64 boot = entry.mid(6).trimmed().toLongLong(&ok);
            if (ok) return boot + start / ticks;
        }
    return std::nullopt;
}

// The lock names a live process, and not one that got the number again
// after the lock's writer ended: no process writes its lock before it
// starts (a few seconds' slack for the clocks' rounding).
bool holds(qint64 pid, const QString &file) {
    if (!running(pid)) return false;
    const std::optional<qint64> started = startedAt(pid);
    const QDateTime written = QFileInfo(file).lastModified();
    return !started || !written.isValid() || written.toSecsSinceEpoch() + 5 >= *started;
}

QString processName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(comm.readLine(256).trimmed());
}

}  // namespace

QString lockFileName(const QString &devicePath) {
    QString name = devicePath;
    if (name.startsWith(QLatin1String("/dev/"))) name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

QStringList defaultLockFolders() { return {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")}; }

std::optional<PortHolder> portHolder(const QString &devicePath, const QStringList &folders) {
    if (devicePath.isEmpty()) return std::nullopt;
    QStringList names{lockFileName(devicePath)};
    const QString resolved = QFileInfo(devicePath).canonicalFilePath();
    if (!resolved.isEmpty() && lockFileName(resolved) != names.first()) names.append(lockFileName(resolved));
    for (const QString &folder : folders)
        for (const QString &name : names) {
            const QString file = folder + QLatin1Char('/') + name;
            const std::optional<qint64> pid = lockPid(file);
            // A lock left by a process that has ended holds nothing.
            if (pid && holds(*pid, file)) return PortHolder{*pid, processName(*pid)};
        }
    return std::nullopt;
}

}  // namespace klaxor
