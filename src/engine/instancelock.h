#pragma once
// One Klaxor per settings store. The first program to start on a store
// holds a lock file and listens on a local socket for a later
// start's one request, "raise"; it answers with its role and emits
// raiseRequested(). A later start finds the lock held, sends the request
// and learns who holds the store, so the desktop program can end once the
// running one has raised its window, or say the service has the store.
//
// The lock of a holder that was killed is taken over (its process is gone,
// or another program has its number now), and so is one that cannot be read
// as a lock (empty or garbled, as a power cut during its write leaves it);
// the socket lives in the user's runtime folder, open to that user only,
// and is named from the store's path, so two stores run side by side.
//
// The lock lives in the runtime folder too when XDG_RUNTIME_DIR names one,
// named from the store's path as the socket is: a service may only read
// its store's folder (systemd's DynamicUser gives it a runtime folder
// instead). Without one it lies beside the store.

#include "core/clock.h"

#include <QLockFile>
#include <QObject>

#include <memory>

namespace klaxor {

class LocalChannel;
class LocalListener;

class InstanceLock : public QObject {
    Q_OBJECT
public:
    enum class Role { Desktop, Service };
    Q_ENUM(Role)
    enum class Result {
        Held,         // ours: this program is the store's one Klaxor
        Busy,         // another holds it; holderAnswered() or holderUnreachable() follows
        Unavailable,  // no lock could be made beside the store (errorString() says why)
    };
    Q_ENUM(Result)

    InstanceLock(const QString &storePath, Role role, Clock &clock = systemClock(), QObject *parent = nullptr);
    ~InstanceLock() override;  // releases the lock and the socket if held

    Result acquire();

    // Why acquire() found the store Unavailable, or why a held lock cannot
    // hear later starts (its socket could not be opened); else empty.
    QString errorString() const { return error_; }
    QString lockFileName() const;
    // Held, over a lock file that was there already: its holder was killed
    // or the machine lost power.
    bool tookOver() const { return tookOver_; }
    // The holder's socket, in the user's runtime folder.
    QString serverName() const;

    // How long a later start waits for the holder's answer, and how long
    // the holder gives a peer to send its request.
    static constexpr qint64 kAnswerTimeoutMs = 1500;
    static constexpr qint64 kRequestTimeoutMs = 2000;
    // How old an empty or garbled lock file must be to count as left over.
    static constexpr qint64 kWriteGraceMs = 1000;

signals:
    void raiseRequested();                                   // in the holder
    void holderAnswered(klaxor::InstanceLock::Role holder);  // in a later start
    // In a later start: the holder could not be reached, gave no answer in
    // time, or answered something that is not ours.
    void holderUnreachable();

private:
    // The store's path as both names are made from it: "klaxor-" and a hash.
    QString storeKey() const;
    QLockFile &lock();
    bool unreadable() const;
    void listen();
    void takePeer(LocalChannel *peer);
    void readRequest(LocalChannel *peer, QByteArray &request);
    static void drop(LocalChannel *peer);
    void ask();
    void readAnswer();
    void finishAsking(bool answered, Role holder = Role::Desktop);

    const Role role_;
    Clock &clock_;
    const QString storePath_;
    std::unique_ptr<QLockFile> lock_;  // made in acquire(), once the store's folder is there
    QString error_;
    LocalListener *listener_ = nullptr;  // while held
    bool waiting_ = false;               // for the holder's answer
    LocalChannel *asking_ = nullptr;
    Timer *answerTimeout_ = nullptr;
    QByteArray answer_;
    bool tookOver_ = false;
};

}  // namespace klaxor
