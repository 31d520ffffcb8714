#include "instancelock.h"
#include "core/localchannel.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace klaxor {

namespace {

constexpr QByteArrayView kRaise("raise\n");
constexpr qsizetype kMaxAnswer = 16;

QByteArray roleLine(InstanceLock::Role role) { return role == InstanceLock::Role::Desktop ? "desktop\n" : "service\n"; }

// The user's runtime folder, for the socket.
QString runtimeFolder() { return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); }

// The runtime folder for the lock: only one that XDG_RUNTIME_DIR names. Qt's
// stand-in for a missing one is a folder in /tmp, which PrivateTmp makes
// private to one service, where the lock would keep nobody else out.
QString lockFolder() { return qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") ? QString() : runtimeFolder(); }

}  // namespace

InstanceLock::InstanceLock(const QString &storePath, Role role, Clock &clock, QObject *parent)
    : QObject(parent), role_(role), clock_(clock), storePath_(QFileInfo(storePath).absoluteFilePath()) {}

InstanceLock::~InstanceLock() {
    // The socket goes first: a start that takes the lock next must find
    // its own socket, not have ours removed from under it.
    delete listener_;
    if (lock_) lock_->unlock();
}

QString InstanceLock::storeKey() const {
    // Two spellings of one store name one socket and one lock: the folder is
    // taken by its canonical path once it exists (it does from acquire() on).
    const QFileInfo store(storePath_);
    const QString folder = QFileInfo(store.path()).canonicalFilePath();
    const QString path = (folder.isEmpty() ? store.path() : folder) + QLatin1Char('/') + store.fileName();
    return QStringLiteral("klaxor-") +
           QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

QString InstanceLock::serverName() const {
    const QString runtime = runtimeFolder();
    return runtime.isEmpty() ? storeKey() : runtime + QLatin1Char('/') + storeKey();
}

QString InstanceLock::lockFileName() const {
    if (lock_) return lock_->fileName();
    const QString folder = lockFolder();
    // Not "<store>.lock": QSettings takes that one for each save.
    return folder.isEmpty() ? storePath_ + QStringLiteral(".instance")
                            : folder + QLatin1Char('/') + storeKey() + QStringLiteral(".instance");
}

QLockFile &InstanceLock::lock() {
    if (!lock_) {
        lock_ = std::make_unique<QLockFile>(lockFileName());
        // Never stale by age: a live holder keeps it however long it runs.
        lock_->setStaleLockTime(0);
    }
    return *lock_;
}

InstanceLock::Result InstanceLock::acquire() {
    if (lock_ && lock_->isLocked()) return Result::Held;
    if (waiting_) return Result::Busy;
    error_.clear();
    if (!QDir().mkpath(QFileInfo(storePath_).path())) {
        error_ = tr("The folder of the settings store %1 cannot be made.").arg(storePath_);
        return Result::Unavailable;
    }
    // Takes over the lock of a holder whose process is gone, and of a
    // process that is not a Klaxor.
    const bool wasThere = QFileInfo::exists(lockFileName());
    QLockFile &file = lock();
    bool locked = file.tryLock(0);
    if (!locked && file.error() == QLockFile::LockFailedError && unreadable()) {
        // Empty or garbage, as a power cut during its write leaves it: no holder.
        file.removeStaleLockFile();
        locked = file.tryLock(0);
    }
    if (locked) {
        tookOver_ = wasThere;
        listen();
        return Result::Held;
    }
    if (file.error() != QLockFile::LockFailedError) {
        error_ = tr("The lock file %1 cannot be written.").arg(file.fileName());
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

bool InstanceLock::unreadable() const {
    if (lock_->getLockInfo(nullptr, nullptr, nullptr)) return false;
    // A holder writes its lock just after making it: one being written is no garbage yet.
    const QFileInfo file(lock_->fileName());
    return file.exists() && qAbs(file.lastModified().msecsTo(clock_.now())) > kWriteGraceMs;
}

void InstanceLock::listen() {
    listener_ = new LocalListener(this);
    const QString name = serverName();
    // A socket there now was left by a holder that was killed: the lock is ours.
    QFile::remove(name);
    if (!listener_->listen(name)) {
        error_ = tr("Later starts cannot reach this one: the socket %1 cannot be made (%2).")
                     .arg(name, listener_->errorString());
        return;
    }
    connect(listener_, &LocalListener::peerArrived, this, &InstanceLock::takePeer);
}

void InstanceLock::takePeer(LocalChannel *peer) {
    Timer *timeout = clock_.createTimer(peer);
    timeout->setSingleShot(true);
    connect(timeout, &Timer::timeout, peer, [peer] { drop(peer); });
    timeout->start(kRequestTimeoutMs);
    connect(peer, &LocalChannel::readyRead, this,
            [this, peer, request = QByteArray()]() mutable { readRequest(peer, request); });
}

void InstanceLock::readRequest(LocalChannel *peer, QByteArray &request) {
    // Never more than the request: the rest of a long stream is not read.
    request += peer->read(kRaise.size() - request.size());
    if (!kRaise.startsWith(request)) return drop(peer);
    if (request.size() < kRaise.size()) {
        if (!peer->isOpen()) drop(peer);  // gone before it finished
        return;
    }
    // A peer that cannot take the answer has still asked.
    peer->write(roleLine(role_));
    drop(peer);
    emit raiseRequested();
}

void InstanceLock::drop(LocalChannel *peer) {
    peer->close();
    peer->deleteLater();
}

void InstanceLock::ask() {
    if (!waiting_) return;
    asking_ = LocalChannel::connectTo(serverName(), this);
    if (!asking_ || !asking_->write(kRaise)) return finishAsking(false);
    connect(asking_, &LocalChannel::readyRead, this, &InstanceLock::readAnswer);
}

void InstanceLock::readAnswer() {
    if (!waiting_ || !asking_) return;
    answer_ += asking_->read(kMaxAnswer - answer_.size());
    const qsizetype end = answer_.indexOf('\n');
    if (end < 0) {
        if (answer_.size() >= kMaxAnswer || !asking_->isOpen()) finishAsking(false);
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
        asking_->close();
        asking_->deleteLater();
        asking_ = nullptr;
    }
    if (answered)
        emit holderAnswered(holder);
    else
        emit holderUnreachable();
}

}  // namespace klaxor
