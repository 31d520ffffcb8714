#include "localchannel.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace klaxor {

namespace {

// Later starts come one at a time; a few more than that is plenty.
constexpr int kBacklog = 16;

int openSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

bool toAddress(const QByteArray &file, sockaddr_un &address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (file.isEmpty() || size_t(file.size()) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    return true;
}

// The socket file's mode keeps others out; this holds even if it did not.
bool ofThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

}  // namespace

LocalChannel::LocalChannel(int fd, QObject *parent)
    : QObject(parent), fd_(fd), notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, &LocalChannel::readyRead);
}

LocalChannel::~LocalChannel() { close(); }

LocalChannel *LocalChannel::connectTo(const QString &path, QObject *parent) {
    sockaddr_un address;
    if (!toAddress(QFile::encodeName(path), address)) return nullptr;
    const int fd = openSocket();
    if (fd < 0) return nullptr;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || !ofThisUser(fd)) {
        ::close(fd);
        return nullptr;
    }
    return new LocalChannel(fd, parent);
}

QByteArray LocalChannel::read(qsizetype maxSize) {
    if (fd_ < 0 || maxSize <= 0) return {};
    QByteArray data(maxSize, Qt::Uninitialized);
    ssize_t n;
    do n = ::recv(fd_, data.data(), size_t(maxSize), 0);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        data.truncate(n);
        return data;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {};
    close();  // the peer has closed, or the socket failed
    return {};
}

bool LocalChannel::write(QByteArrayView data) {
    if (fd_ < 0) return false;
    ssize_t n;
    do n = ::send(fd_, data.data(), size_t(data.size()), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == data.size();
}

void LocalChannel::close() {
    if (fd_ < 0) return;
    // The notifier goes before its descriptor.
    delete notifier_;
    notifier_ = nullptr;
    ::close(fd_);
    fd_ = -1;
}

LocalListener::~LocalListener() {
    if (fd_ < 0) return;
    delete notifier_;
    ::close(fd_);
    ::unlink(path_.constData());
}

bool LocalListener::listen(const QString &path) {
    if (fd_ >= 0) {
        error_ = qt_error_string(EISCONN);
        return false;
    }
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address;
    const int fd = toAddress(file, address) ? openSocket() : -1;
    if (fd < 0) {
        error_ = qt_error_string(errno);
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        error_ = qt_error_string(errno);
        ::close(fd);
        return false;
    }
    // The file has the umask's mode until here, but nobody can connect
    // before listen(). Not by umask(): that is the whole process's, threads
    // making files meanwhile included.
    if (::chmod(file.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, kBacklog) != 0) {
        error_ = qt_error_string(errno);
        ::close(fd);
        ::unlink(file.constData());
        return false;
    }
    fd_ = fd;
    path_ = file;
    error_.clear();
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LocalListener::takePeers);
    return true;
}

void LocalListener::takePeers() {
    const QPointer<LocalListener> self(this);  // a listener of peerArrived may end us
    while (self) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or memory: the peer left waiting would
                // wake us again at once, for ever. It and later ones time out.
                error_ = qt_error_string(errno);
                notifier_->setEnabled(false);
            }
            return;
        }
        if (!ofThisUser(fd)) {
            ::close(fd);
            continue;
        }
        emit peerArrived(new LocalChannel(fd, this));
    }
}

}  // namespace klaxor
