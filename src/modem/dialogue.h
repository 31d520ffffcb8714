#pragma once
// Talking to the modem: send a command, wait for its "OK", let time pass.
// Every wait is asynchronous and ends exactly once; a wait that is over
// (answered, failed or timed out) can never act again.

#include "core/clock.h"

#include <QByteArray>
#include <QObject>
#include <functional>

namespace klaxor {

class ModemPort;

struct Outcome {
    bool ok = true;
    QString reason;  // why a wait failed: a result code, "no reply", ...
};

class ModemDialogue : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kReplyTimeoutMs = 60'000;
    using Done = std::function<void(const Outcome &)>;

    ModemDialogue(Clock &clock, ModemPort &comm, QObject *parent = nullptr);

    // The command and one carriage return; false if it could not be queued.
    bool sendLine(const QByteArray &command);
    // Discards what the modem sent so far.
    void flush();
    // Ends on "OK" anywhere in a fresh reply buffer, or fails on a failure
    // result line, on the time-out, or when the modem is lost.
    void awaitOk(Done done, qint64 timeoutMs = kReplyTimeoutMs);
    // Ends only on "OK" standing alone on an ended line, so a caller's name
    // holding those letters never counts; fails as awaitOk does.
    void awaitOkLine(Done done, qint64 timeoutMs = kReplyTimeoutMs);
    // A reply is awaited (a dial's, or a hang-up's).
    bool awaitingReply() const { return kind_ == Kind::Ok || kind_ == Kind::OkLine; }
    // Ends once strictly more than the given seconds have passed. Any wait
    // fails at once when the modem is lost.
    void pause(double seconds, Done done);
    // Drops the current wait without calling it back.
    void cancel();
    // What the current wait holds of the reply, for checks that it stays bounded.
    qsizetype replySize() const { return reply_.size(); }

    // The timer interval that ends strictly after seconds on the clock.
    static qint64 pauseMs(double seconds, const Clock &clock);
    // A failure result code standing alone on a line of the reply, if any.
    static QString failureIn(const QByteArray &reply);
    // "OK" standing alone on an ended line of the reply.
    static bool okLineIn(const QByteArray &reply);

private:
    enum class Kind { None, Ok, OkLine, Pause };
    void begin(Kind kind, Done done, qint64 ms);
    void awaitReply(Kind kind, Done done, qint64 timeoutMs);
    void finish(quint64 id, Outcome outcome);
    void readReply(quint64 id);

    const Clock &clock_;
    ModemPort &comm_;
    Timer *timer_;
    Kind kind_ = Kind::None;
    quint64 id_ = 0;
    Done done_;
    QByteArray reply_;
};

}  // namespace klaxor
