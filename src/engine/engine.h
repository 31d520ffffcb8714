#pragma once
// The paging engine: the façade over the call cycle, the call sources and
// the page line the wiring gives it, the call rules and the phone book, the
// log and the status. It knows no line of any kind and no widgets; windows
// show what it says and pass on the user's commands.

#include "core/clock.h"
#include "core/event.h"
#include "core/messages.h"
#include "engine/callcycle.h"
#include "engine/formats.h"
#include "engine/linehealth.h"
#include "lines/callsource.h"
#include "lines/pageline.h"

#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace klaxor {

class SettingsStore;
class LiveSettingsHolder;
struct CallerId;
class CallerRules;
class EventLog;
class Pager;
class PhoneBook;

class Engine : public QObject {
    Q_OBJECT
public:
    static constexpr int kAttempts = CallCycle::kAttempts;
    static constexpr qint64 kRetryMs = CallCycle::kRetryMs;

    // The engine picks no line: the wiring gives it its call sources and
    // its page line.
    // The phone book is the wiring's too: tests and tools read it there.
    Engine(Clock &clock, SettingsStore &store, LiveSettingsHolder &live, Messages &messages, PhoneBook &phoneBook,
           QObject *parent = nullptr);
    ~Engine() override;

    // Runs once, when the main window is created: first-run defaults, the
    // port, then the ready state.
    void runStartup();

    // The commands of the File menu and the hidden Page! button.
    void test();
    // Why test() would refuse now, as its box says; empty when it would run.
    Phrase testRefusal();
    void suspend();
    void enable();
    void page();
    // "Don't page this call": ends the countdown (or the retries) unpaged;
    // refused with a log line when neither runs.
    void skip();
    // A countdown or a retry wait runs: there is a call to skip.
    bool canSkip() const;

    QString status() const { return status_.shown(); }
    // The clock the engine runs on, for the windows' wall clock.
    Clock &clock() const { return clock_; }
    // The status in English too, for outlets read by scripts.
    const Phrase &statusPhrase() const { return status_; }

    // The call cycle, changed by CallCycle::handle alone.
    using State = CallCycle::State;
    State state() const { return cycle_->state(); }
    // The names the service's status and outlets give the states.
    static QString stateName(State state) { return CallCycle::stateName(state); }

    // Where the call cycle stands, as the tray shows it: a retry's wait
    // counts as paging.
    enum class Phase { Waiting, CountingDown, Paging, Grace };
    Phase phase() const;
    // The seconds the running countdown (call-out or grace) still shows; -1
    // when none runs.
    qint64 secondsLeft() const;
    // From Suspend until Enable.
    bool isSuspended() const { return cycle_->suspended(); }
    // A line the modem sends now is judged as a call (or as no call); a
    // test's own watch is not this one.
    bool watchesCalls() const;

    // Every way out of the program asks here. With the line held (from a
    // dial until its "ATH;") it is hung up first, the port is closed, then
    // finished() follows; otherwise finished() follows at once. Asking
    // again changes nothing; nothing else runs once asked.
    void shutDown();
    bool shutDownAsked() const { return life_ != Life::Running; }
    bool shutDownDone() const { return life_ == Life::Finished; }
    // From a dial until its "ATH;" has been sent.
    bool holdsLine() const;
    // The settings dialog is about to switch ports. With the line held it
    // is hung up first, the page (or test) counts as failed, and proceed()
    // runs once the old port is free; then true. False: switch now.
    bool freeLineForPortChange(std::function<void()> proceed);

    // False while no call source that is set can hear (the modem's port
    // not open, from start-up on, and no other line up); the sources keep
    // trying. A line down beside one that hears is said by the tooltip,
    // the log and MQTT, not by the status.
    bool isListening() const { return lines_.listening(); }
    // While not listening: the line the title names ("COM1 (/dev/ttyACM0)").
    Phrase deafName() const { return lines_.deafName(); }
    const CallSource *deafLine() const { return lines_.deafLine(); }
    // The first call source as the user knows it: "COM1 (/dev/ttyACM0)".
    Phrase portName() const;
    // The call sources, the modem first; linesChanged() follows their health.
    QList<CallSource *> lines() const { return lines_.sources(); }

    // Both programs page nobody while the pager number is empty or still
    // the default "0"; off, whatever is set is dialled.
    void setNumberRequired(bool required) { numberRequired_ = required; }
    // A pager number other than empty or the default "0" is set.
    bool hasPagerNumber();
    // Required and not set: no call is paged, and the waiting status says so.
    bool pagesNobody();
    // The settings may have changed the pager number: the waiting status
    // follows it.
    void settingsChanged();
    static Phrase noPagerNumberText();

    // A line that hears calls (the modem, and any beside it): its calls go
    // through the one cycle, rules and phone book; its health is the
    // status's. Not owned.
    void addCallSource(CallSource *source);
    // The line pages and tests go out on. Not owned; the engine picks no
    // line itself (a fallback line beside it is a later call of its own).
    void setPageLine(PageLine *line);

    // A log line; with an event word the line is also said as that event.
    void say(const Phrase &label, Event event = {});
    // A log line that is a warning (a plugin missing, and how its feature
    // falls back): warned() follows it, in its turn if the log is held.
    void warn(const Phrase &label);
    // An event with no log line, said with the call's caller as any other.
    void say(Event event);
    // The status line, until something else is shown.
    void show(const Phrase &text) { show(text, Shown::Other); }

signals:
    // A log line whole, and its parts: the label without its trailing
    // spaces, the date and the time; and the label in English, which the
    // journal weighs.
    void logged(const QString &line, const QString &label, const QString &date, const QString &time,
                const QString &english);
    // Each event: every log line that has a word, and the steps of a page
    // that have no line of their own.
    void happened(const klaxor::Event &event);
    // Just before each countdown text: whether it is the first or the last
    // of its countdown, for listeners that keep no once-a-second texts.
    void countdownTicked(bool first, bool last);
    void statusChanged(const QString &text);
    void dateChanged(const QString &text);
    // The first-run opening of the settings dialog.
    void setupRequested();
    void listeningChanged(bool listening);
    // A call source was added, went or told a new health.
    void linesChanged();
    // Just after a warning's log line; text as the log shows it, trimmed.
    void warned(const QString &text);
    void suspendedChanged(bool suspended);
    // phase() changed where no status or event says so at once: a page
    // begun without a countdown, a countdown started.
    void phaseChanged();
    // state() changed.
    void stateChanged(klaxor::Engine::State state);
    // shutDown() is done: the program may end.
    void finished();
    // The caller of the call being counted down, once per call; number is
    // empty when withheld or unknown, else as shown (national format for the
    // home region); name is the phone book's where it has one.
    void callerIdentified(const QString &number, const QString &name);
    // A call that starts the countdown, after its "call" event.
    void callBegan();

private:
    // What the status line shows, where it matters what it shows.
    enum class Shown { Nothing, Other, Waiting, NoNumber, SetupFailed, NotListening };
    enum class Life { Running, ShuttingDown, Finished };

    // What the cycle asks: on entry to a state, and beside it.
    void entered(State state, CallCycle::Input cause);
    void cycleEffect(CallCycle::Effect effect);
    void countdownTick(qint64 left, bool first, bool last);
    // What the cycle shows where nothing else is: a countdown, grace,
    // Suspended, or waiting (with the text given).
    void showCycleStatus(const Phrase &waiting);
    // A page or a test holds the line: its texts are the status.
    bool lineBusy() const;
    void enterReadyState();
    // The sources hear what the cycle heeds now, and whether it is at rest.
    void tellSources();
    void sourceHealth(CallSource *source);
    void sourceTrouble(const Phrase &text);
    // Each source takes now what it has heard so far.
    void judgeNow();
    // A call source's signals, for the call counted down alone.
    bool isCountedCall(const CallSource *source, const QString &id) const;
    void callerKnown(const CallerId &caller);
    void notACall();
    void endTest(bool passed);
    void firstRunTick();
    void finishShutDown();
    // "Waiting for Call." or "Waiting for next call.", unless nothing can be heard.
    void setWaitingStatus(const Phrase &waiting);
    void show(const Phrase &text, Shown shown);

    Clock &clock_;
    SettingsStore &store_;
    LiveSettingsHolder &live_;
    Messages &messages_;
    QLocale locale_;
    EventLog *log_;  // the log lines and events

    CallCycle *cycle_;
    Life life_ = Life::Running;
    Timer *firstRunTimer_;
    Timer *enableTimer_;
    Pager *pager_;      // the page line's orders
    LineHealth lines_;  // the call sources, with the health each last told

    int firstRunTicks_ = 0;
    // The call counted down, and the source that began it.
    struct SourcedCall {
        CallSource *source = nullptr;
        QString id;
    } sourcedCall_;
    std::optional<QString> callerDigits_;  // the caller of the call counted down
    CallerRules *callers_;
    bool numberRequired_ = false;
    Phrase status_;
    Shown shown_ = Shown::Nothing;
    Phrase waiting_;         // the waiting text last asked for
    Phrase unshownTrouble_;  // a set-up failure while the line did not hear
};

}  // namespace klaxor
