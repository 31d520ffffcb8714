#pragma once
// A Unix-domain stream socket between two processes of one user, on the
// event loop: just enough for a one-line request and a one-line answer.
// Every socket is non-blocking and closed on exec; a peer of another user
// is refused on either end.

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace klaxor {

class LocalChannel : public QObject {
    Q_OBJECT
public:
    // Connected at once or not at all: a local connect does not wait, and a
    // listener whose backlog is full counts as unreachable. Null on failure.
    static LocalChannel *connectTo(const QString &path, QObject *parent);
    ~LocalChannel() override;  // closes

    // Up to maxSize of the bytes that have arrived; empty when none have
    // yet. Once the peer has closed, or the socket failed, isOpen() is false.
    QByteArray read(qsizetype maxSize);
    // All of data or false. Our lines are a few bytes on a socket that has
    // sent nothing else, so there is always room; a peer that cannot take
    // them is as good as gone.
    bool write(QByteArrayView data);
    bool isOpen() const { return fd_ >= 0; }
    void close();

signals:
    // Bytes have arrived, or the peer has closed: read() says which.
    void readyRead();

private:
    friend class LocalListener;
    LocalChannel(int fd, QObject *parent);

    int fd_;
    QSocketNotifier *notifier_;
};

class LocalListener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LocalListener() override;  // closes, removes the socket file and every peer

    // A socket file at path, open to this user only. Fails if a file is
    // there already: the caller knows whether it may remove it.
    bool listen(const QString &path);
    QString errorString() const { return error_; }

signals:
    // A peer of this user has connected; it belongs to the listener.
    void peerArrived(klaxor::LocalChannel *peer);

private:
    void takePeers();

    int fd_ = -1;
    QByteArray path_;
    QSocketNotifier *notifier_ = nullptr;
    QString error_;
};

}  // namespace klaxor
