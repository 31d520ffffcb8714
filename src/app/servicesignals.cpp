/*
 * Blocks a set of signals, opens one descriptor that reports them, and has a notifier call read()
 * to emit each as received().
 */
#include "servicesignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace klaxor {

namespace {

sigset_t setOf(const QList<int> &signos) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signo : signos) sigaddset(&set, signo);
    return set;
}

}  // namespace

ServiceSignals::ServiceSignals(const QList<int> &signos, QObject *parent) : QObject(parent), signos_(signos) {
    const sigset_t set = setOf(signos_);
    // Blocked first, or a signal would take its usual action instead of queuing for the
    // descriptor.
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ServiceSignals::read);
}

ServiceSignals::~ServiceSignals() {
    // The notifier goes before the descriptor it watches.
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
    const sigset_t set = setOf(signos_);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Drains what is pending; the descriptor never blocks, so an empty queue fails the read and ends
// the loop.
void ServiceSignals::read() {
    signalfd_siginfo info;
    while (::read(fd_, &info, sizeof info) == ssize_t(sizeof info)) emit received(int(info.ssi_signo));
}

}  // namespace klaxor
