#include "lines/network/linelink.h"

#include "core/clock.h"

#include <QPointer>

namespace klaxor {

namespace {
constexpr qint64 kChunk = 4096;
}

LineLink::LineLink(Clock &clock, Maker maker, qsizetype maxLine, QObject *parent)
    : QObject(parent), clock_(clock), maker_(std::move(maker)), maxLine_(maxLine), retryTimer_(clock.createTimer(this)),
      connectTimer_(clock.createTimer(this)) {
    retryTimer_->setSingleShot(true);
    connectTimer_->setSingleShot(true);
    connect(retryTimer_, &Timer::timeout, this, [this] {
        retryMs_ = 0;
        connectNow();
    });
    connect(connectTimer_, &Timer::timeout, this,
            [this] { fail(NetProblem::TimedOut, QStringLiteral("no answer to the connect")); });
}

LineLink::~LineLink() = default;

void LineLink::start(const QString &host, quint16 port) {
    stop();
    host_ = host;
    port_ = port;
    health_ = Health::Connecting;
    nextRetryMs_ = kFirstRetryMs;
    connectNow();
}

void LineLink::stop() {
    retryTimer_->stop();
    connectTimer_->stop();
    retryMs_ = 0;
    retire();
    health_ = Health::Off;
}

// The connection may be the one whose callback runs now: it is freed from
// the loop, once that has returned.
void LineLink::retire() {
    buffer_.clear();
    dropping_ = false;
    upSinceMs_ = -1;
    if (!connection_) return;
    connection_->abort();
    retired_.push_back(std::move(connection_));
    if (retired_.size() == 1)
        QMetaObject::invokeMethod(
            this, [this] { retired_.clear(); }, Qt::QueuedConnection);
}

void LineLink::connectNow() {
    retire();
    connection_ = maker_();
    if (!connection_) {
        fail(NetProblem::Other, QStringLiteral("no network"));
        return;
    }
    NetConnection *c = connection_.get();
    // Each callback checks it is still for the connection in hand.
    QPointer<LineLink> self(this);
    auto current = [self, c] { return self && self->connection_.get() == c; };
    c->setHandlers({
        [this, current] {
            if (current()) onConnected();
        },
        [this, current] {
            if (current()) onReadable();
        },
        {},
        [this, current](NetProblem problem, const QString &why) {
            if (current()) onClosed(problem, why);
        },
    });
    connectTimer_->start(kConnectTimeoutMs);
    c->connectTo(host_, port_, KeepAlive{});
}

void LineLink::onConnected() {
    connectTimer_->stop();
    const bool wasLost = health_ == Health::Lost;
    health_ = Health::Up;
    upSinceMs_ = clock_.elapsedMs();
    emit opened();
    if (wasLost && health_ == Health::Up) emit back();
}

void LineLink::onReadable() {
    QPointer<LineLink> self(this);
    NetConnection *c = connection_.get();
    while (self && c && connection_.get() == c) {
        const QByteArray data = c->read(kChunk);
        if (data.isEmpty()) break;
        take(data);
    }
}

// Lines end in "\n" (a "\r" before it is the protocol's to drop); past
// maxLine a line is dropped up to its end, its first bytes said once.
void LineLink::take(QByteArrayView data) {
    QPointer<LineLink> self(this);
    NetConnection *c = connection_.get();
    while (!data.isEmpty()) {
        const qsizetype end = data.indexOf('\n');
        const QByteArrayView part = end < 0 ? data : data.first(end);
        if (!dropping_) {
            if (buffer_.size() + part.size() > maxLine_) {
                const QByteArray start = (buffer_ + part.toByteArray()).left(64);
                buffer_.clear();
                dropping_ = true;
                emit overlong(start);
                if (!self || connection_.get() != c) return;
            } else {
                buffer_.append(part);
            }
        }
        if (end < 0) return;
        data = data.sliced(end + 1);
        if (dropping_) {
            dropping_ = false;
            continue;
        }
        const QByteArray line = std::exchange(buffer_, {});
        emit lineReceived(line);
        if (!self || connection_.get() != c) return;
    }
}

void LineLink::onClosed(NetProblem problem, const QString &why) { fail(problem, why); }

void LineLink::fail(NetProblem problem, const QString &why) {
    if (health_ == Health::Off) return;
    connectTimer_->stop();
    // A connection that held a while starts the back-off afresh.
    if (upSinceMs_ >= 0 && clock_.elapsedMs() - upSinceMs_ >= kSteadyMs) nextRetryMs_ = kFirstRetryMs;
    retire();
    retryMs_ = nextRetryMs_;
    nextRetryMs_ = std::min(nextRetryMs_ * 2, kLongestRetryMs);
    retryTimer_->start(retryMs_);
    if (health_ == Health::Lost) return;
    health_ = Health::Lost;
    emit lost(problem, why);
}

}  // namespace klaxor
