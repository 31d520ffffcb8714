#pragma once
// The engine's side of the page line: the orders it is given (a page of the
// call, a test), one at a time; what their steps and outcomes say in the
// log, the events and the status; the message of a call, composed once as
// it is first keyed; and letting the line go for a port change or the end.

#include "core/clock.h"
#include "core/event.h"
#include "engine/callcycle.h"
#include "lines/pageline.h"

#include <QLocale>
#include <QObject>
#include <functional>
#include <optional>

namespace klaxor {

class LiveSettingsHolder;

class Pager : public QObject {
    Q_OBJECT
public:
    // What the pager asks of the engine.
    struct Hooks {
        std::function<void(const Phrase &, Event)> say;
        // An event with no log line of its own.
        std::function<void(Event)> event;
        std::function<void(const Phrase &)> show;
        // The digits of the call's caller, for a message that keys them.
        std::function<QString()> callerDigits;
        // A page's line is free again and the cycle waits: its status.
        std::function<void()> ready;
        std::function<void()> testPassed;
        // The line let go for the end is down: the program may end.
        std::function<void()> released;
        // The call's caller as the log shows it and its name, for a text.
        std::function<std::pair<QString, QString>()> caller = {};
    };

    Pager(Clock &clock, CallCycle &cycle, LiveSettingsHolder &live, const QLocale &locale, Hooks hooks,
          QObject *parent = nullptr);

    void setLine(PageLine *line);
    // The cycle pages: the call's page goes out once the line is free.
    void page();
    void test();
    // Why the line takes no order now; empty when it does.
    Phrase refusal() const;
    // The line cannot take the call's page for a passing reason: the page
    // waits for it (the cycle's line wait), and goes once it can.
    bool lineWaits() const;
    // The cycle has begun to wait for the line: the log and the status say so.
    void waitForLine();
    Phrase waitingText() const;
    // An order given is not yet over, its line not yet free.
    bool busy() const { return order_ != Order::None; }
    bool testOnLine() const { return order_ == Order::Test; }
    bool holdsLine() const { return line_ && line_->holdsLine(); }
    // Why the last attempt failed, and the call's message, for the texts that follow.
    const Phrase &failure() const { return failure_; }
    QString message() const { return message_.value_or(QString()); }
    // A port change: with the line held it is hung up first, the page or
    // test counts as failed, and proceed() runs once the line is free; then true.
    bool freeForPortChange(std::function<void()> proceed);
    // The end: orders waiting their turn go untold, and nothing more is
    // said; true while the line is being let go (released() follows).
    bool stop();

private:
    enum class Order { None, Message, Phone, Test, Release };

    void stepped(PageLine::Step step);
    void finished(const PageResult &result);
    void freed();
    void readinessChanged();
    QString compose();
    void failed(const Phrase &reason);

    Clock &clock_;
    CallCycle &cycle_;
    LiveSettingsHolder &live_;
    QLocale locale_;
    Hooks hooks_;
    PageLine *line_ = nullptr;
    // What the line was last given, until it is free again.
    Order order_ = Order::None;
    enum class Life { Running, Ending } life_ = Life::Running;
    std::function<void()> afterFreed_;  // a port change, once the line is free
    std::optional<QString> message_;    // kept for the retries of one call
    qint64 counter_ = 0;                // the pages counted, for a message that keys the count
    Phrase failure_;
};

}  // namespace klaxor
