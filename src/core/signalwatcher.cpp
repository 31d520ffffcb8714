#include "signalwatcher.h"

#include <QPointer>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace klaxor {

namespace {

// Read by the handler, so nothing but lock-free atomics.
std::atomic<int> writeFd{-1};
std::atomic<quint64> endAtOnceMask{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<quint64>::is_always_lock_free);

// One bit per signal number in endAtOnceMask.
constexpr int kMaxSignal = 63;

std::array<struct sigaction, kMaxSignal + 1> previousActions;

void handleSignal(int signo) {
    if (endAtOnceMask.load() & (quint64(1) << signo)) _exit(128 + signo);
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe means the loop is far behind; dropping one more is fine.
    [[maybe_unused]] const ssize_t written = ::write(writeFd.load(), &byte, 1);
    errno = saved;
}

}  // namespace

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent) {
    int fds[2];
    if (writeFd.load() >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = fds[0];
    writeFd.store(fds[1]);
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalWatcher::readPipe);
}

SignalWatcher::~SignalWatcher() {
    if (readFd_ < 0) return;
    for (int signo : std::as_const(watched_)) ::sigaction(signo, &previousActions[signo], nullptr);
    endAtOnceMask.store(0);
    delete notifier_;
    ::close(writeFd.exchange(-1));
    ::close(readFd_);
}

bool SignalWatcher::watch(int signo) {
    if (readFd_ < 0 || signo <= 0 || signo > kMaxSignal || signo == SIGKILL || signo == SIGSTOP) return false;
    if (watched_.contains(signo)) return true;
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, so a signal never turns the program's own reads and writes into errors.
    action.sa_flags = SA_RESTART;
    if (::sigaction(signo, &action, &previousActions[signo]) != 0) return false;
    watched_.append(signo);
    return true;
}

void SignalWatcher::setEndAtOnce(const QList<int> &signos) {
    if (readFd_ < 0) return;
    quint64 mask = 0;
    for (int signo : signos)
        if (watched_.contains(signo)) mask |= quint64(1) << signo;
    endAtOnceMask.store(mask);
}

void SignalWatcher::readPipe() {
    const QPointer<SignalWatcher> self(this);  // a listener may end us
    unsigned char bytes[64];
    ssize_t n;
    while ((n = ::read(readFd_, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            emit received(bytes[i]);
            if (!self) return;
        }
    }
}

}  // namespace klaxor
