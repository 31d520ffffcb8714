#include "signalwatcher.h"

#include "core/lastditch.h"

#include <QPointer>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace klaxor {

namespace {

// Read by the handler, so nothing but lock-free atomics.
std::atomic<int> writeFd{-1};
std::atomic<quint64> endAtOnceMask{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<quint64>::is_always_lock_free);

// Every signal the kernel has, the real-time ones up to SIGRTMAX (64) too;
// one bit per signal, bit signo - 1, in endAtOnceMask.
constexpr int kMaxSignal = _NSIG - 1;
static_assert(kMaxSignal <= 64);

quint64 bit(int signo) { return quint64(1) << (signo - 1); }

std::array<struct sigaction, kMaxSignal + 1> previousActions;

void handleSignal(int signo) {
    if (endAtOnceMask.load() & bit(signo)) lastditch::exitNow(128 + signo);
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe means the loop is far behind; dropping one more is fine.
    [[maybe_unused]] const ssize_t written = ::write(writeFd.load(), &byte, 1);
    errno = saved;
}

void handleNothing(int) {}

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
// The first real-time signals (32 and 33) the C library keeps for its
// threads, and its sigaction() refuses them; unhandled, they end the
// process. The kernel takes them: the action of a signal the watcher
// installed is read back (with the C library's return trampoline where the
// architecture wants one) and given to them too.
struct KernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    quint64 mask;
};
std::array<KernelAction, kMaxSignal + 1> previousKernelActions;

bool kernelAction(int signo, const KernelAction *set, KernelAction *old) {
    return ::syscall(SYS_rt_sigaction, signo, set, old, sizeof(quint64)) == 0;
}

bool watchReserved(int signo, int model) {
    KernelAction action{};
    if (signo >= SIGRTMIN || model <= 0 || !kernelAction(model, nullptr, &action) || action.handler != handleSignal)
        return false;
    return kernelAction(signo, &action, &previousKernelActions[signo]);
}

void restoreReserved(int signo) { kernelAction(signo, &previousKernelActions[signo], nullptr); }
#else
bool watchReserved(int, int) { return false; }
void restoreReserved(int) {}
#endif

// The kernel's first real-time signal, whatever the C library keeps of them.
constexpr int kFirstRealTime = 32;

bool reserved(int signo) { return signo >= kFirstRealTime && signo < SIGRTMIN; }

}  // namespace

bool SignalWatcher::ignore(int signo) {
    struct sigaction action {};
    action.sa_handler = handleNothing;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signo, &action, nullptr) == 0;
}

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
    for (int signo : std::as_const(watched_)) {
        if (reserved(signo))
            restoreReserved(signo);
        else
            ::sigaction(signo, &previousActions[signo], nullptr);
    }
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
    if (reserved(signo) ? !watchReserved(signo, watched_.value(0))
                        : ::sigaction(signo, &action, &previousActions[signo]) != 0)
        return false;
    watched_.append(signo);
    return true;
}

void SignalWatcher::setEndAtOnce(const QList<int> &signos) {
    if (readFd_ < 0) return;
    quint64 mask = 0;
    for (int signo : signos)
        if (watched_.contains(signo)) mask |= bit(signo);
    endAtOnceMask.store(mask);
}

QList<int> SignalWatcher::endingByDefault() {
    // signal(7): the "Term" and "Core" signals but the faults, which a
    // program cannot go on from, SIGPIPE, and SIGKILL, which nobody catches.
    QList<int> out{SIGHUP,  SIGINT,  SIGQUIT,   SIGTRAP, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
#ifdef SIGSTKFLT
    out.append(SIGSTKFLT);
#endif
    // Last: those the C library keeps are watched like one watched before.
    for (int signo = kFirstRealTime; signo <= SIGRTMAX; ++signo) out.append(signo);
    return out;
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
