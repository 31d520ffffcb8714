#include "dialogue.h"

#include "core/said.h"

#include "lineclassifier.h"
#include "modemport.h"

#include <climits>
#include <cmath>
#include <functional>
#include <optional>

namespace klaxor {

namespace {
// The tail kept of a long reply: enough for any result line or a split "OK".
constexpr qsizetype kReplyTail = 64;
constexpr qsizetype kReplyMax = 1024;
}  // namespace

ModemDialogue::ModemDialogue(Clock &clock, ModemPort &comm, QObject *parent)
    : QObject(parent), clock_(clock), comm_(comm), timer_(clock.createTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &Timer::timeout, this, [this] {
        const quint64 id = id_;
        if (kind_ == Kind::Ok || kind_ == Kind::OkLine)
            finish(id, {false, said(Said::NoReply)});
        else if (kind_ == Kind::Pause)
            finish(id, {});
    });
    connect(&comm_, &ModemPort::bytesReceived, this, [this] {
        if (kind_ == Kind::Ok || kind_ == Kind::OkLine) readReply(id_);
    });
    connect(&comm_, &ModemPort::lost, this, [this] { finish(id_, {false, said(Said::ModemLostReason)}); });
}

bool ModemDialogue::sendLine(const QByteArray &command) { return comm_.write(command + '\r'); }

void ModemDialogue::flush() { comm_.discardInput(); }

qint64 ModemDialogue::pauseMs(double seconds, const Clock &clock) {
    if (!(seconds > 0)) return clock.strictlyAfter(0);  // also NaN: the first moment that time has passed
    const double ms = std::floor(seconds * 1000.0);
    if (ms >= double(INT_MAX - 1)) return INT_MAX;
    // A fraction of a millisecond is passed at the next whole one on any clock.
    return ms < seconds * 1000.0 ? qint64(ms) + 1 : clock.strictlyAfter(qint64(ms));
}

void ModemDialogue::begin(Kind kind, Done done, qint64 ms) {
    cancel();
    kind_ = kind;
    done_ = std::move(done);
    timer_->start(ms);
}

void ModemDialogue::awaitOk(Done done, qint64 timeoutMs) { awaitReply(Kind::Ok, std::move(done), timeoutMs); }

void ModemDialogue::awaitOkLine(Done done, qint64 timeoutMs) { awaitReply(Kind::OkLine, std::move(done), timeoutMs); }

void ModemDialogue::awaitReply(Kind kind, Done done, qint64 timeoutMs) {
    reply_.clear();
    begin(kind, std::move(done), timeoutMs);
    // Text already waiting counts, but is looked at from the event loop so
    // the caller never sees its callback run inside this call.
    const quint64 id = id_;
    QMetaObject::invokeMethod(
        this, [this, id] { readReply(id); }, Qt::QueuedConnection);
}

void ModemDialogue::pause(double seconds, Done done) { begin(Kind::Pause, std::move(done), pauseMs(seconds, clock_)); }

void ModemDialogue::cancel() {
    timer_->stop();
    kind_ = Kind::None;
    done_ = nullptr;
    ++id_;
}

void ModemDialogue::finish(quint64 id, Outcome outcome) {
    if (id != id_ || kind_ == Kind::None) return;
    Done done = std::move(done_);
    cancel();
    if (done) done(outcome);
}

namespace {
// The first whole, ended line of the reply that test accepts: an echoed
// command or half a word never match.
std::optional<ModemLine> lineWhere(const QByteArray &reply, const std::function<bool(const ModemLine &)> &test) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < reply.size(); ++i) {
        if (reply[i] != '\r' && reply[i] != '\n') continue;
        const ModemLine line = classifyLine(QByteArrayView(reply).sliced(start, i - start));
        if (test(line)) return line;
        start = i + 1;
    }
    return std::nullopt;
}
}  // namespace

QString ModemDialogue::failureIn(const QByteArray &reply) {
    // Digit forms are not failures here, as "0" is no "OK" to the wait: a
    // modem set to digits is found out by the time-out, the same for all.
    const auto line = lineWhere(reply, [](const ModemLine &l) { return l.isFailure() && !l.numeric; });
    return line ? line->word() : QString();
}

bool ModemDialogue::okLineIn(const QByteArray &reply) {
    return lineWhere(reply, [](const ModemLine &l) { return l.code == ModemLine::Code::Ok && !l.numeric; }).has_value();
}

void ModemDialogue::readReply(quint64 id) {
    if (id != id_ || (kind_ != Kind::Ok && kind_ != Kind::OkLine)) return;
    if (comm_.bytesWaiting() == 0) return;
    reply_.append(comm_.readAll());
    if (kind_ == Kind::Ok ? reply_.contains("OK") : okLineIn(reply_)) return finish(id, {});
    const QString failure = failureIn(reply_);
    if (!failure.isEmpty()) return finish(id, {false, failure});
    if (reply_.size() > kReplyMax) {
        // Keep only the unfinished last line, which may still end in a code.
        const qsizetype cut = qMax(reply_.lastIndexOf('\r'), reply_.lastIndexOf('\n'));
        reply_ = reply_.mid(qMax(cut, reply_.size() - kReplyTail));
    }
}

}  // namespace klaxor
