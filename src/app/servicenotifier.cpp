#include "app/servicenotifier.h"

#include "core/clock.h"

#include <QByteArray>
#include <QCoreApplication>

#include <climits>
#include <optional>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace klaxor {

namespace {

// One line per assignment: a status with a line break would end it early.
QString oneLine(const QString &text) { return text.simplified(); }

// The keep-alive period systemd asks of this process, in microseconds;
// none when it is not meant for this process (WATCHDOG_PID), and 0 for
// none asked (unset or 0). The text as given, for a word about it.
std::optional<quint64> watchdogUsec(QByteArray &given) {
    const QByteArray pid = qgetenv("WATCHDOG_PID");
    if (!pid.isEmpty()) {
        bool ok = false;
        if (pid.toLongLong(&ok) != qint64(::getpid()) || !ok) return 0;
    }
    given = qgetenv("WATCHDOG_USEC");
    if (given.isEmpty()) return 0;
    bool ok = false;
    const quint64 usec = given.trimmed().toULongLong(&ok);
    if (!ok) return std::nullopt;
    return usec;
}

}  // namespace

ServiceNotifier::ServiceNotifier(Clock &clock, QObject *parent) : QObject(parent) {
    const QByteArray path = qgetenv("NOTIFY_SOCKET");
    sockaddr_un addr{};
    // A path, or an abstract name written with a leading "@".
    if (path.size() >= 2 && size_t(path.size()) < sizeof(addr.sun_path) && (path[0] == '/' || path[0] == '@')) {
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        if (path[0] == '@') addr.sun_path[0] = '\0';
        addrLength_ = offsetof(sockaddr_un, sun_path) + size_t(path.size()) + (path[0] == '/' ? 1 : 0);
        address_ = QByteArray(reinterpret_cast<const char *>(&addr), qsizetype(addrLength_));
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    }
    if (fd_ < 0) return;
    QByteArray given;
    const std::optional<quint64> usec = watchdogUsec(given);
    if (!usec) {
        watchdogProblem_ =
            QCoreApplication::translate(
                "klaxord", "The watchdog period WATCHDOG_USEC=%1 is no number of microseconds; no keep-alive is "
                           "sent.")
                .arg(QString::fromLocal8Bit(given));
        return;
    }
    if (*usec == 0) return;
    // Half the period, within what a timer holds and at most twice a
    // second: a period under a second is taken as one, which a ping every
    // half second still keeps (one a second would miss it).
    const quint64 half = *usec / 2000;
    watchdogMs_ = qint64(qBound<quint64>(kMinWatchdogMs, half, kMaxWatchdogMs));
    if (half < quint64(kMinWatchdogMs))
        watchdogProblem_ =
            QCoreApplication::translate(
                "klaxord", "The watchdog period WATCHDOG_USEC=%1 is shorter than a second; a keep-alive is sent "
                           "every half second.")
                .arg(QString::fromLocal8Bit(given));
    else if (half > quint64(kMaxWatchdogMs))
        watchdogProblem_ =
            QCoreApplication::translate(
                "klaxord", "The watchdog period WATCHDOG_USEC=%1 is longer than a timer holds; a keep-alive is "
                           "sent every %2 seconds.")
                .arg(QString::fromLocal8Bit(given))
                .arg(kMaxWatchdogMs / 1000);
    watchdog_ = clock.createTimer(this);
    watchdog_->setCoarse(true);  // half the period to spare: one wake-up a ping
    connect(watchdog_, &Timer::timeout, this, [this] { send(QStringLiteral("WATCHDOG=1")); });
    watchdog_->start(watchdogMs_);
}

ServiceNotifier::~ServiceNotifier() {
    if (fd_ >= 0) ::close(fd_);
}

void ServiceNotifier::ready(const QString &status) {
    status_ = status;
    send(QStringLiteral("READY=1\nSTATUS=") + oneLine(withNote(status)));
}

void ServiceNotifier::status(const QString &text) {
    status_ = text;
    send(QStringLiteral("STATUS=") + oneLine(withNote(text)));
}

void ServiceNotifier::setNote(const QString &note) {
    if (note == note_) return;
    note_ = note;
    if (!status_.isEmpty()) send(QStringLiteral("STATUS=") + oneLine(withNote(status_)));
}

QString ServiceNotifier::withNote(const QString &status) const {
    return note_.isEmpty() ? status : status + QStringLiteral(" ") + note_;
}

void ServiceNotifier::reloading() {
    // Later systemd versions match the reload by this time stamp.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const qulonglong usec = qulonglong(now.tv_sec) * 1'000'000ULL + qulonglong(now.tv_nsec) / 1000ULL;
    send(QStringLiteral("RELOADING=1\nMONOTONIC_USEC=%1").arg(usec));
}

void ServiceNotifier::stopping() { send(QStringLiteral("STOPPING=1")); }

void ServiceNotifier::send(const QString &state) {
    if (fd_ < 0) return;
    const QByteArray bytes = state.toUtf8();
    // Never waits: with the receiver's queue full the news is dropped, and
    // the loop goes on paging.
    ssize_t sent;
    do {
        sent = ::sendto(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT,
                        reinterpret_cast<const sockaddr *>(address_.constData()), socklen_t(addrLength_));
    } while (sent < 0 && errno == EINTR);
}

}  // namespace klaxor
