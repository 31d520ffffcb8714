#include "lastditch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace klaxor::lastditch {

namespace {

// Read by handlers, so nothing but lock-free atomics and a buffer written
// before the descriptor that makes it readable.
std::atomic<int> portFd{-1};
std::atomic<bool> fired{false};
char message[32];
std::atomic<int> messageLength{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr std::array kFaults{SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
std::array<struct sigaction, kFaults.size()> previous;

// A stack of its own, so a stack overflow's SIGSEGV still gets its write.
alignas(16) char faultStack[64 * 1024];

void onFault(int signo) {
    const int saved = errno;
    fire();
    for (size_t i = 0; i < kFaults.size(); ++i)
        if (kFaults[i] == signo) ::sigaction(signo, &previous[i], nullptr);
    errno = saved;
    // Delivered on return (the handler is not deferred): the action found,
    // the default's core dump or a sanitizer's report.
    ::raise(signo);
}

void atExit() { fire(); }

}  // namespace

void setPort(int fd, const char *bytes) {
    const size_t length = std::min(std::strlen(bytes), sizeof message - 1);
    portFd.store(-1);
    std::memcpy(message, bytes, length);
    messageLength.store(int(length));
    portFd.store(fd);
}

void clearPort(int fd) {
    int expected = fd;
    portFd.compare_exchange_strong(expected, -1);
}

int port() { return portFd.load(); }

void fire() noexcept {
    const int fd = portFd.load();
    if (fd < 0 || fired.exchange(true)) return;
    const int saved = errno;
    ssize_t written;
    do {
        written = ::write(fd, message, size_t(messageLength.load()));
    } while (written < 0 && errno == EINTR);
    errno = saved;
}

void exitNow(int status) noexcept {
    fire();
    ::_exit(status);
}

void install() {
    static bool installed = false;
    if (std::exchange(installed, true)) return;
    stack_t stack{};
    stack.ss_sp = faultStack;
    stack.ss_size = sizeof faultStack;
    ::sigaltstack(&stack, nullptr);
    for (size_t i = 0; i < kFaults.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = onFault;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK | SA_NODEFER;
        ::sigaction(kFaults[i], &action, &previous[i]);
    }
    std::atexit(atExit);
}

}  // namespace klaxor::lastditch
