#include "instancelock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace klaxor {

namespace {

constexpr QByteArrayView kRaise("raise\n");
constexpr qsizetype kMaxAnswer = 16;

QByteArray roleLine(InstanceLock::Role role) { return role == InstanceLock::Role::Desktop ? "desktop\n" : "service\n"; }

}  // namespace

InstanceLock::InstanceLock(const QString &storePath, Role role, Clock &clock, QObject *parent)
    : QObject(parent), role_(role), clock_(clock), storePath_(QFileInfo(storePath).absoluteFilePath()),
      // Not "<store>.lock": QSettings takes that one for each save.
      lock_(storePath_ + ".instance") {
    // Never stale by age: a live holder keeps it however long it runs.
    lock_.setStaleLockTime(0);
}

InstanceLock::~InstanceLock() {
    // The socket goes first: a start that takes the lock next must find
    // its own socket, not have ours removed from under it.
    delete server_;
    lock_.unlock();
}

QString InstanceLock::serverName() const {
    // Two spellings of one store name one socket: the folder is taken by
    // its canonical path once it exists (it does from acquire() on).
    const QFileInfo store(storePath_);
    const QString folder = QFileInfo(store.path()).canonicalFilePath();
    const QString path = (folder.isEmpty() ? store.path() : folder) + '/' + store.fileName();
    const QString name =
        "klaxor-" +
        QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : runtime + '/' + name;
}

InstanceLock::Result InstanceLock::acquire() {
    if (lock_.isLocked()) return Result::Held;
    if (waiting_) return Result::Busy;
    error_.clear();
    if (!QDir().mkpath(QFileInfo(storePath_).path())) {
        error_ = tr("The folder of the settings store %1 cannot be made.").arg(storePath_);
        return Result::Unavailable;
    }
    // Takes over the lock of a holder whose process is gone.
    if (lock_.tryLock(0)) {
        listen();
        return Result::Held;
    }
    if (lock_.error() != QLockFile::LockFailedError) {
        error_ = tr("The lock file %1 cannot be written.").arg(lock_.fileName());
        return Result::Unavailable;
    }
    waiting_ = true;
    answerTimeout_ = clock_.createTimer(this);
    answerTimeout_->setSingleShot(true);
    connect(answerTimeout_, &Timer::timeout, this, [this] { finishAsking(false); });
    answerTimeout_->start(kAnswerTimeoutMs);
    // Asked from the loop, so every outcome comes after acquire() has returned.
    QMetaObject::invokeMethod(this, &InstanceLock::ask, Qt::QueuedConnection);
    return Result::Busy;
}

void InstanceLock::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName();
    // A socket there now was left by a holder that was killed: the lock is ours.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
        error_ = server_->errorString();
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &InstanceLock::takePeers);
}

void InstanceLock::takePeers() {
    while (QLocalSocket *peer = server_->nextPendingConnection()) {
        peer->setReadBufferSize(kRaise.size());
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        Timer *timeout = clock_.createTimer(peer);
        timeout->setSingleShot(true);
        connect(timeout, &Timer::timeout, peer, [peer] { refuse(peer); });
        timeout->start(kRequestTimeoutMs);
        connect(peer, &QLocalSocket::readyRead, this,
                [this, peer, request = QByteArray()]() mutable { readRequest(peer, request); });
    }
}

void InstanceLock::readRequest(QLocalSocket *peer, QByteArray &request) {
    if (request.size() == kRaise.size()) return;  // answered; the rest is not read
    request += peer->read(kRaise.size() - request.size());
    if (!kRaise.startsWith(request)) {
        refuse(peer);
        return;
    }
    if (request.size() < kRaise.size()) return;
    peer->write(roleLine(role_));
    peer->disconnectFromServer();
    emit raiseRequested();
}

void InstanceLock::refuse(QLocalSocket *peer) {
    peer->abort();
    peer->deleteLater();
}

void InstanceLock::ask() {
    if (!waiting_) return;
    asking_ = new QLocalSocket(this);
    asking_->setReadBufferSize(kMaxAnswer);
    connect(asking_, &QLocalSocket::connected, this, [this] { asking_->write(kRaise.toByteArray()); });
    connect(asking_, &QLocalSocket::readyRead, this, &InstanceLock::readAnswer);
    const auto gone = [this] {
        readAnswer();
        finishAsking(false);
    };
    connect(asking_, &QLocalSocket::errorOccurred, this, gone);
    connect(asking_, &QLocalSocket::disconnected, this, gone);
    asking_->connectToServer(serverName());
}

void InstanceLock::readAnswer() {
    if (!waiting_ || !asking_ || !asking_->isReadable()) return;
    answer_ += asking_->read(kMaxAnswer - answer_.size());
    const qsizetype end = answer_.indexOf('\n');
    if (end < 0) {
        if (answer_.size() >= kMaxAnswer) finishAsking(false);
        return;
    }
    const QByteArray line = answer_.left(end + 1);
    if (line == roleLine(Role::Desktop))
        finishAsking(true, Role::Desktop);
    else if (line == roleLine(Role::Service))
        finishAsking(true, Role::Service);
    else
        finishAsking(false);
}

void InstanceLock::finishAsking(bool answered, Role holder) {
    if (!waiting_) return;
    waiting_ = false;
    answerTimeout_->stop();
    if (asking_) {
        asking_->disconnect(this);
        asking_->abort();
        asking_->deleteLater();
        asking_ = nullptr;
    }
    if (answered)
        emit holderAnswered(holder);
    else
        emit holderUnreachable();
}

}  // namespace klaxor
