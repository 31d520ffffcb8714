#pragma once
// The user's command, run for each event with the event in its environment:
// KLAXOR_EVENT, KLAXOR_TIME, KLAXOR_TEXT, KLAXOR_MESSAGE, KLAXOR_CALLER,
// KLAXOR_NAME and KLAXOR_ATTEMPT, each set, empty where the event has
// nothing for it.
//
// Nothing here waits: commands start asynchronously without a shell, at most
// kMaxRunning at once, the rest queue (the oldest dropped beyond kMaxQueued,
// the drops counted and said at most once a minute), and each is killed
// with its process group after kKillMs on the clock.

#include "core/clock.h"
#include "core/event.h"
#include "events/dropcount.h"

#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QQueue>
#include <QStringList>

namespace klaxor {

class EventProcess;

class EventCommand : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRunning = 4;
    static constexpr int kMaxQueued = 100;
    static constexpr qint64 kKillMs = 30'000;
    static constexpr qsizetype kMaxOutputBytes = 1024;

    explicit EventCommand(Clock &clock, QObject *parent = nullptr);
    // Commands still running are left to finish, unwatched: their end is not
    // reported, and what they print from then on is lost. Queued ones are dropped.
    ~EventCommand() override;

    // A command line, split as QProcess::splitCommand does; empty for none.
    void setCommand(const QString &commandLine);
    QString command() const { return command_; }

    void run(const Event &event);
    // For the last event at exit: started at once, outside the limit and the
    // queue, in a session of its own with no output kept; never waited for.
    void runDetached(const Event &event);
    // At exit: says the drops not yet said, and the queued commands that
    // will not run, and forgets those.
    void finish();

    // For tests.
    int running() const { return int(running_.size()); }
    int queued() const { return int(queue_.size()); }

signals:
    // A command that could not start, failed, was killed, or an event dropped.
    void logLine(const klaxor::Phrase &text);
    // One line a command printed (word kOutputWord), for the history; all of
    // a command's lines come together when it ends, cut at kMaxOutputBytes.
    void output(const Event &line);

private:
    void startQueued();
    void start(const Event &event);
    // Says what the command printed, then report if there is one.
    void ended(EventProcess *process, const Phrase &report);
    QProcessEnvironment environmentFor(const Event &event) const;

    Clock &clock_;
    QString command_;
    QString program_;
    QStringList arguments_;
    QQueue<Event> queue_;
    QList<EventProcess *> running_;
    DropCount *drops_;
};

}  // namespace klaxor
