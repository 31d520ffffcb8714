#pragma once
// Unix signals on the event loop. The handler only writes the signal's
// number to a pipe; a socket notifier reads it there and the watcher emits
// received() like any other event, so whatever the owner does about a
// signal (hang up, reload, quit) runs on the loop, not inside the handler.
//
// The one exception is the owner's "a second signal while hanging up ends
// the program at once": the loop may be stuck then (a serial driver's close
// can block while it drains), so the handler itself ends the process for
// the signals the owner named in setEndAtOnce(). The watcher holds no
// policy of its own: it does not count signals or know what they mean.
//
// One watcher per process; destroying it restores the dispositions it found.

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace klaxor {

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

    // Reports signo through received() from now on; false if it could not
    // be caught (an invalid number, SIGKILL, a second watcher). The two
    // real-time signals the C library keeps (32, 33) are taken only after
    // another signal, whose action they are given.
    bool watch(int signo);

    // From now on the handler ends the process with status 128 + signo,
    // without a word to the loop, on any of these watched signals; an empty
    // list hands every signal to the loop again. The owner calls it when it
    // starts an orderly end it wants a further signal to cut short.
    // With the last-ditch hang-up (core/lastditch.h) before the end.
    void setEndAtOnce(const QList<int> &signos);

    // Every signal whose default action ends the process and that a
    // program can take on its loop: all but SIGKILL, SIGPIPE and the faults
    // (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL).
    static QList<int> endingByDefault();
    // The signal does nothing from now on (SIGPIPE: a write to a closed
    // pipe fails with EPIPE instead). Caught, not ignored: a program started
    // later gets the default action again at exec.
    static bool ignore(int signo);

signals:
    void received(int signo);

private:
    void readPipe();

    QList<int> watched_;
    int readFd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
};

}  // namespace klaxor
