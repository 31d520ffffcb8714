#pragma once
// The one owner of the modem line: the port (open, switch, close), the one
// reader of what the modem sends, and a queue of jobs that talk to the
// modem one at a time (set-up, page, test, hang-up, release). The running
// job gets the replies it waits for; every other line goes to listeners,
// tagged with the job that was running. Closing, losing or switching the
// port fails every job at once, the running one and those waiting, and a
// job asked for on a closed port fails at once: none runs on a dead port.
// Queuing a job gives a handle that cancels it. Every line either way is
// traced under klaxor.modem.

#include "core/clock.h"
#include "core/said.h"
#include "modem/lineclassifier.h"
#include "modem/portlock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace klaxor {

class LineReader;
class ModemPort;

// How a wait, a step or a job ended: a failure names its cause, and a
// failure result code names the code as the line classifier knows it.
struct Outcome {
    // Cancelled: through its handle; who cancels says what follows.
    enum class End { Ok, Result, NoReply, NotSent, Lost, Closed, Switched, InvalidNumber, Cancelled };
    End end = End::Ok;
    ModemLine::Code code = ModemLine::Code::None;  // for Result

    bool ok() const { return end == End::Ok; }
    // What the log and the status say: the code's word ("NO CARRIER"),
    // "no reply", "modem lost", ... (nothing for Ok and Cancelled, which
    // are no failure to tell).
    Phrase reason() const;
    static Outcome result(ModemLine::Code code) { return {End::Result, code}; }
    static Outcome failed(End end) { return {end, ModemLine::Code::None}; }
};

// What a job's step waits for before the next step.
struct Wait {
    enum Kind { None, Ok, OkLine, Pause, HangUp, Fail } kind = None;
    double seconds = 0;  // Pause, HangUp
    qint64 timeoutMs = 0;
    Outcome failure;  // Fail
    // A refusal ("ERROR") ends the wait and the job goes on; the next step
    // reads lastOk(). No reply fails the job as ever: a silent modem says
    // nothing of what it can do.
    bool failureGoesOn = false;
    // However the wait ends, the job goes on.
    bool anyEndGoesOn = false;

    static Wait next() { return {}; }
    // "OK" anywhere in what comes, even in a line not yet ended.
    static Wait ok(qint64 timeoutMs);
    // "OK" standing alone on an ended line, so a caller's name holding
    // those letters never counts.
    static Wait okLine(qint64 timeoutMs, bool failureGoesOn = false);
    // "OK" as ok() awaits it, but whatever ends the wait, the job goes on.
    static Wait okAnyway(qint64 timeoutMs);
    static Wait pause(double seconds);
    // After "ATH;": its "OK" is awaited (and the hang-up repeated, then
    // the port reopened, if it does not come) while seconds pass.
    static Wait hangUp(double seconds);
    static Wait fail(Outcome why);
};

class ModemJob {
public:
    enum class Kind { None, Setup, Page, Test, HangUp, Release, Probe };
    using Step = std::function<Wait()>;

    ModemJob(Kind kind, QList<Step> steps, std::function<void()> finished, std::function<void(const Outcome &)> failed);
    ModemJob(const ModemJob &) = delete;
    ModemJob &operator=(const ModemJob &) = delete;

    Kind kind() const { return kind_; }
    // Adds steps after the last; a step that decides which way the rest
    // goes calls this once with the steps of its branch.
    void then(QList<Step> steps) { steps_.append(std::move(steps)); }
    // How the last wait ended.
    bool lastOk() const { return lastOk_; }
    // Its first step has run: false for a job that failed or was
    // cancelled before its turn.
    bool begun() const { return next_ > 0; }

private:
    friend class ModemChannel;
    quint64 id_ = 0;
    Kind kind_;
    QList<Step> steps_;
    qsizetype next_ = 0;
    bool lastOk_ = true;
    std::function<void()> finished_;
    std::function<void(const Outcome &)> failed_;
};

// The name a trace gives a job.
QString jobName(ModemJob::Kind kind);

class ModemChannel;

// What queuing a job gives back: the way to cancel it. A job cancelled
// waiting or running ends as cancelled, told once; one that has ended
// stays as it ended. An empty handle names no job.
class ModemJobHandle {
public:
    ModemJobHandle() = default;
    void cancel();
    // Ended (or never queued): nothing left to cancel.
    bool ended() const;
    // On the line now (not while its end is being told).
    bool running() const;

private:
    friend class ModemChannel;
    ModemJobHandle(ModemChannel *channel, quint64 id) : channel_(channel), id_(id) {}
    QPointer<ModemChannel> channel_;
    quint64 id_ = 0;
};

class ModemChannel : public QObject {
    Q_OBJECT
public:
    // A dial's result may take long; the modem's own commands answer at once.
    static constexpr qint64 kDialReplyMs = 60'000;
    static constexpr qint64 kCommandReplyMs = 5'000;
    // A write the port has not reported written by then fails its job.
    static constexpr qint64 kWriteMs = 2'000;
    // How long the "OK" to "ATH;" is awaited, each of the two times.
    static constexpr qint64 kHangUpReplyMs = 2'000;

    ModemChannel(Clock &clock, ModemPort &port, QObject *parent = nullptr);
    ~ModemChannel() override;

    // ---- The port ----
    bool open();
    void close();
    bool isOpen() const;
    // Closes the port in use and opens port n on device (empty: none; the
    // mapping's own device is left to the mapping). The running job fails,
    // queued set-ups go; pages and tests queued run on the new port. On
    // failure the old port is chosen again, closed.
    // Every job fails as "port changed"; a hang-up that a failing job asks
    // for then goes out on the new port, ahead of all else.
    bool switchTo(int n, const QString &device);
    bool setPortNumber(int n);
    // Closes the port and opens it again after ms: dropping DTR resets most
    // modems. Neither closed() nor a loss is told; opened() follows the
    // reopen, closed() a reopen that fails. Jobs wait meanwhile.
    void reopenAfter(qint64 ms);
    bool reopening() const { return closing_ == Closing::Reopen; }
    bool setBaudRate(const QString &rate);
    int portNumber() const;
    QString devicePath() const;
    QString mappedDevice(int n) const;
    std::optional<PortHolder> holder() const;
    // The component's receive and send thresholds (0 while the call
    // watch does not listen).
    void setThresholds(int v);
    int receiveThreshold() const;

    // ---- Jobs ----
    // Release and hang-up go ahead of what waits; the rest queue behind.
    // On a closed port (not one being reopened) the job fails at once as
    // "port closed", before this returns.
    ModemJobHandle enqueue(std::unique_ptr<ModemJob> job);
    // The job on the line; while a job's end is being told, that job.
    ModemJob::Kind running() const { return running_ ? running_->kind() : ending_; }
    bool isQueued(ModemJob::Kind kind) const;
    // No job runs, ends or waits its turn.
    bool idle() const { return !running_ && ending_ == ModemJob::Kind::None && queue_.empty(); }
    // From a dial until its "ATH;" has been sent.
    bool holdsLine() const { return lineHeld_; }
    // The next open of the port sends the hang-up before anything else: the
    // modem may hold a call that nobody ended (the last run was killed).
    // The channel owes it by itself when the port goes from a dial until
    // the hang-up is confirmed.
    void oweHangUp() { hangUpOwed_ = true; }
    bool owesHangUp() const { return hangUpOwed_; }

    // ---- What a job's step does ----
    // The command and one carriage return; false if it could not be written.
    bool send(const QByteArray &command);
    // Discards what the modem sent so far, read or half read.
    void flush();
    // Reads what has come and makes the line not yet ended whole now.
    void endLine();
    bool awaitingReply() const { return wait_ == Wait::Ok || wait_ == Wait::OkLine; }
    // The longest a line can grow before it is whole: the bound on what
    // is held of a reply.
    static qsizetype maxLine();
    // What is held of a line not yet whole: never more than maxLine().
    qsizetype held() const;

    // The timer interval that ends strictly after seconds on the clock.
    static qint64 pauseMs(double seconds, const Clock &clock);
    // A failure result code standing alone on a line of the reply, if any.
    static QString failureIn(const QByteArray &reply);
    // "OK" standing alone on an ended line.
    static bool okLineIn(const QByteArray &reply);

signals:
    // A line that no job asked for, tagged with the job that was running;
    // unended: made whole without its line end.
    void lineHeard(const QByteArray &line, klaxor::ModemJob::Kind during, bool unended);
    void opened();
    // Closed by close() or a switch (a loss emits lost()).
    void closed();
    void lost(const QString &why);
    // "ATH;" got no "OK" in time, or "ERROR"; reopened: the port was
    // closed and reopened to drop the line.
    void hangUpUnconfirmed(bool reopened);
    // A job began or ended (for the trace and for tests).
    void jobStarted(klaxor::ModemJob::Kind kind);
    void jobEnded(klaxor::ModemJob::Kind kind, bool ok);

private:
    friend class ModemJobHandle;
    // The waits a job's steps ask for.
    void awaitOk(std::function<void(const Outcome &)> done, qint64 timeoutMs);
    void awaitOkLine(std::function<void(const Outcome &)> done, qint64 timeoutMs);
    void pause(double seconds, std::function<void(const Outcome &)> done);
    void cancelWait();
    void cancel(quint64 id);
    bool ended(quint64 id) const;
    bool isRunning(quint64 id) const { return running_ && running_->id_ == id; }
    void onBytes();
    void takeLines(bool byTime);
    void route(const QByteArray &line, bool byTime);
    void checkPartial();
    void takeEarly();
    void beginWait(Wait::Kind kind, std::function<void(const Outcome &)> done, qint64 ms);
    void endWait(Outcome outcome);
    void hangUpConfirmed();
    void hangUpNotConfirmed();
    void settleHangUp();
    void startNext();
    void runJob();
    void endJob(const Outcome &outcome);
    void failRunning(Outcome::End why);
    // Fails the running job as running says and every job waiting its turn
    // as waiting says; the jobs their failures ask for queue afresh.
    void failAll(Outcome::End running, Outcome::End waiting);
    // Tells a job that never ran how it ended.
    void tellUnrun(std::unique_ptr<ModemJob> job, const Outcome &outcome);
    void onWritten(qint64 bytes);
    void trace(const char *arrow, QByteArrayView bytes, bool byTime = false) const;

    Clock &clock_;
    ModemPort &port_;
    LineReader *lines_;
    Timer *waitTimer_;
    Timer *pauseTimer_;  // a hang-up's pause, beside its reply wait
    Timer *writeTimer_;
    Timer *reopenTimer_;
    Wait::Kind wait_ = Wait::None;
    std::function<void(const Outcome &)> done_;
    quint64 waitId_ = 0;
    // A hang-up wait: its pause ran out, its "OK" came, and how many
    // times "ATH;" went unanswered.
    bool hangUpPaused_ = false;
    bool hangUpSettled_ = false;
    int hangUpMisses_ = 0;
    std::unique_ptr<ModemJob> running_;
    std::deque<std::unique_ptr<ModemJob>> queue_;
    ModemJob::Kind ending_ = ModemJob::Kind::None;
    quint64 lastJobId_ = 0;
    QList<QByteArray> sent_;   // by the running job, to know their echoes
    QList<QByteArray> early_;  // result codes come between its waits
    qint64 unwritten_ = 0;
    bool lineHeld_ = false;
    // From a dial until the modem confirmed a hang-up, or DTR was dropped.
    bool lineMaybeHeld_ = false;
    bool hangUpOwed_ = false;
    void portGone();
    void payHangUp();
    // A close that the channel makes itself: a switch, or dropping DTR.
    enum class Closing { No, Switch, Reopen } closing_ = Closing::No;
};

}  // namespace klaxor
