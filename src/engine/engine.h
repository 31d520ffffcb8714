#pragma once
// The paging engine: start-up, call watch, the two countdowns, the page and
// the modem test. It knows no widgets; windows show what it says and pass
// on the user's commands.

#include "core/clock.h"
#include "core/event.h"
#include "core/messages.h"
#include "engine/callcycle.h"
#include "engine/formats.h"
#include "lines/callsource.h"
#include "lines/modem/modemhealth.h"
#include "lines/pageline.h"
#include "modem/modemchannel.h"
#include "settings/setupactions.h"

#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace klaxor {

namespace test {
struct EngineProbe;
}

class SettingsStore;
class LiveSettingsHolder;
class CallerWatch;
struct CallerId;
class NumberMatcher;
class NumberMatching;
class PhoneBook;

class Engine : public QObject, public LineControl {
    Q_OBJECT
public:
    static constexpr int kAttempts = CallCycle::kAttempts;
    static constexpr qint64 kRetryMs = CallCycle::kRetryMs;
    static constexpr qint64 kReconnectMs = 5'000;
    // The liveness probe's times (LivenessProbe's), and the calls in a row
    // that ring with no caller report before caller ID is taken to have stopped.
    static constexpr qint64 kProbeReplyMs = LivenessProbe::kReplyMs;
    static constexpr qint64 kProbeCallQuietMs = LivenessProbe::kCallQuietMs;
    static constexpr qint64 kProbeLateMs = LivenessProbe::kLateMs;
    static constexpr qint64 kProbeReopenMs = LivenessProbe::kReopenMs;
    static constexpr qint64 kSilentProbeMs = LivenessProbe::kSilentMs;
    static constexpr int kCallsWithoutReport = CallerIdHealth::kCallsWithoutReport;

    Engine(Clock &clock, ModemChannel &channel, SettingsStore &store, LiveSettingsHolder &live, Messages &messages,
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

    // What the settings dialog's OK asks of the line.
    int portNumber() const override;
    QString devicePath() const override;
    QString mappedDevice(int port) const override;
    bool switchPort(int port, const QString &device) override;
    bool setBaudRate(const QString &rate) override;

    // False while the configured port is not open, from start-up on, and
    // while no modem answers on it; the engine keeps trying meanwhile.
    bool isListening() const { return notListening_.isEmpty(); }
    // The configured port and its device, as "COM1 (/dev/ttyACM0)".
    Phrase portName() const;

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

    // A line that hears calls beside the modem: its calls go through the
    // same cycle, rules and phone book. Not owned.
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
    friend struct test::EngineProbe;

    // What the status line shows, where it matters what it shows.
    enum class Shown { Nothing, Other, Waiting, SetupFailed, NotListening };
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
    void logAt(const QString &line, const Phrase &label, const QString &date, const QString &time, Event event,
               const QDateTime &now);
    // The user's set-up line and the caller-ID commands, each time the port opens.
    void modemOpened();
    void setupFailed(const Outcome &outcome);
    // The user's set-up line or caller ID is to be sent each time the port opens.
    bool setupConfigured() const;
    // The caller-ID commands alone, sent again.
    std::unique_ptr<ModemJob> callerIdJob();
    std::unique_ptr<ModemJob> setupJob(bool withInit);
    // The liveness probe tries again once the line may be free.
    void probeLater();
    // What the probe finds: the modem stopped answering, or answers again.
    void modemSilent();
    void modemAnswers();
    void callEnded();
    // A call source's signals, for the call counted down alone.
    bool isCountedCall(const CallSource *source, const QString &id) const;
    void callerKnown(const CallerId &caller);
    void notACall();
    // Every line no job asked for, with the job that ran.
    void lineHeard(const QByteArray &line, ModemJob::Kind during, bool unended);
    // Judges a line heard while nothing holds the line: a reply is no
    // call, anything else is.
    void judgeCallLine(const QByteArray &line);
    // Judges now what the call watch heard, ended or not.
    void judgeWaitingLine();
    void takeCall();
    void endTest(bool passed);
    void firstRunTick();
    // The orders the page line is given, and what it says of them.
    void startPage();
    void startTest();
    void lineStepped(PageLine::Step step);
    void lineFinished(const PageResult &result);
    void lineFreed();
    // The page's message, composed once per call as it is first keyed.
    QString message();
    // Logs a failed attempt and tells the cycle; what follows the hang-up.
    std::function<void()> afterPageFailure(const Phrase &reason);
    // Every job the engine queued goes to the channel here, its handle kept
    // to cancel it; a cancelled job's callbacks do nothing.
    void submit(std::unique_ptr<ModemJob> job);
    // The jobs waiting their turn, or every one, the one on the line last.
    void cancelJobs(bool running);
    void finishShutDown();
    // "Waiting for Call." or "Waiting for next call.", unless nothing can be heard.
    void setWaitingStatus(const Phrase &waiting);
    void show(const Phrase &text, Shown shown);
    enum class PortTrouble { CannotOpen, Closed, Lost };
    void portDown(PortTrouble trouble);
    void portUp();
    void reconnect();
    // The stored baud rate, as the port opens; one it refuses leaves it at 9600.
    void applyStoredRate();
    // "Not listening: ... cannot be opened.", or who holds the port.
    Phrase cannotOpenText() const;
    // After a failed retry: the not-listening text names the port's holder
    // when one is known, and stops naming one that has gone.
    void showHolder();
    // How numbers compare under the settings of now; reads the phone book
    // when it is a new one.
    const NumberMatcher &numberRules();

    Clock &clock_;
    ModemChannel &channel_;
    QList<ModemJobHandle> jobs_;  // not yet ended when last looked
    SettingsStore &store_;
    LiveSettingsHolder &live_;
    Messages &messages_;
    QLocale locale_;

    CallCycle *cycle_;
    Life life_ = Life::Running;
    Timer *firstRunTimer_;
    Timer *enableTimer_;
    Timer *reconnectTimer_;  // runs while the port is not open
    LivenessProbe *probe_;

    // The modem test's watch: what the modem sent during a test that is
    // neither an echo of its commands nor a reply is a call, taken when the
    // test ends. Present from the test's first dial until its end.
    struct TestWatch {
        bool heardCall = false;
    };
    std::optional<TestWatch> testWatch_;

    int firstRunTicks_ = 0;
    qint64 pageCounter_ = 0;
    Phrase pageFailure_;  // why the last attempt failed, for the texts that follow
    CallerWatch *callerWatch_;
    // The call counted down, when a call source began it (none: the modem's).
    struct SourcedCall {
        const CallSource *source = nullptr;
        QString id;
    } sourcedCall_;
    std::optional<QString> callerDigits_;  // the caller of the call counted down
    QString eventCaller_;                  // that caller as events name it
    QString eventShown_;                   // and as the log shows it
    QString eventName_;                    // and the name: the phone book's, else caller ID's
    std::unique_ptr<NumberMatching> numbers_;
    PhoneBook *phoneBook_;
    bool toldNoRegion_ = false;
    std::optional<QString> message_;  // kept for the retries of one call
    PageLine *pageLine_ = nullptr;
    // What the page line was last given, until it is free again: a page, a
    // test, or letting go (a port change, the end).
    enum class Order { None, Message, Phone, Test, Release } order_ = Order::None;
    std::function<void()> afterFreed_;  // a port change, once the line is free
    bool numberRequired_ = false;
    Phrase status_;
    Shown shown_ = Shown::Nothing;
    // From start-up to the ready state: log lines of that time, for after
    // "Klaxor installed".
    std::optional<QList<std::function<void()>>> heldLog_;
    Phrase notListening_;       // shown instead of waiting while the port is not open
    bool namesHolder_ = false;  // that text names who holds the port
    Phrase resumeStatus_;       // what that text took the place of

    CallerIdHealth callerIdHealth_;
    // The port opened at start-up: the first probe's silence gets the
    // start-up's box, which a port that opens does not.
    bool startupProbe_ = false;
    Shown resumeShown_ = Shown::Other;
    Phrase waiting_;                      // the waiting text last asked for
    std::optional<QString> refusedRate_;  // the stored rate last refused, said once
};

}  // namespace klaxor
