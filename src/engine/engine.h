#pragma once
// The paging engine: start-up, call watch, the two countdowns, the page and
// the modem test. It knows no widgets; windows show what it says and pass
// on the user's commands.

#include "core/clock.h"
#include "core/event.h"
#include "core/messages.h"
#include "engine/formats.h"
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

// Characters a modem accepts in a dial string.
bool isDialString(const QString &text);

class Engine : public QObject, public LineControl {
    Q_OBJECT
public:
    static constexpr int kAttempts = 3;
    static constexpr qint64 kRetryMs = 30'000;
    static constexpr qint64 kReconnectMs = 5'000;
    // Ending while the line is held: how long the result of the carriage
    // return that aborts an unanswered dial is awaited; the "OK" to each
    // "ATH;" is awaited kHangUpReplyMs.
    static constexpr qint64 kDialAbortReplyMs = 1'000;
    static constexpr qint64 kHangUpReplyMs = ModemChannel::kHangUpReplyMs;
    // How early by the wall clock a clock tick may come and still show the
    // second it was meant for.
    static constexpr qint64 kClockSlackMs = 5;
    // The liveness probe: how long its "AT" waits for a whole reply line,
    // how long after a ring or caller report none is sent, how long a
    // late reply is still the probe's, how long the port stays closed to
    // reset the modem, and how often a modem that stays silent is asked.
    static constexpr qint64 kProbeReplyMs = ModemChannel::kCommandReplyMs;
    static constexpr qint64 kProbeCallQuietMs = 8'000;
    static constexpr qint64 kProbeLateMs = 30'000;
    static constexpr qint64 kProbeReopenMs = 1'000;
    static constexpr qint64 kSilentProbeMs = 30'000;
    // Calls in a row that rang with no caller report before caller ID is
    // taken to have stopped.
    static constexpr int kCallsWithoutReport = 3;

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

    QString status() const { return status_.shown(); }
    // The status in English too, for outlets read by scripts.
    const Phrase &statusPhrase() const { return status_; }

    // The call cycle. Every change goes through one transition.
    enum class State { Waiting, CountingDown, Paging, RetryWait, Grace };
    State state() const { return state_; }
    // The names the service's status and outlets give the states.
    static QString stateName(State state);

    // Where the call cycle stands, as the tray shows it: a retry's wait
    // counts as paging.
    enum class Phase { Waiting, CountingDown, Paging, Grace };
    Phase phase() const;
    // The seconds the running countdown (call-out or grace) still shows; -1
    // when none runs.
    qint64 secondsLeft() const;
    // From Suspend until the engine listens again.
    bool isSuspended() const { return suspended_; }
    Clock &clock() const { return clock_; }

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

    // A log line; with an event word the line is also said as that event.
    void appendLog(const Phrase &label, Event event = {});
    // A log line that is a warning (a plugin missing, and how its feature
    // falls back): warned() follows it, in its turn if the log is held.
    void warn(const Phrase &label);
    // An event with no log line, said with the call's caller as any other.
    void tell(Event event) { say(std::move(event)); }
    void setStatus(const Phrase &text);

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
    void clockChanged(const QString &text);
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

protected:
    // The clock ticks only while someone shows it: a service with no
    // clock box is not woken every second.
    void connectNotify(const QMetaMethod &signal) override;

private:
    friend struct test::EngineProbe;

    // What the status line shows, where it matters what it shows.
    enum class Shown { Nothing, Other, Waiting, SetupFailed, NotListening };
    enum class Life { Running, ShuttingDown, Finished };

    // The one way the call cycle changes.
    void moveTo(State next);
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
    // The liveness probe: due from the timer, sent when the cycle waits.
    int probeSeconds() const;
    void probeLater();
    void tryProbe();
    std::unique_ptr<ModemJob> probeJob();
    void probeAnswered();
    void probeUnanswered();
    void scheduleProbe();
    void callEnded();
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
    std::unique_ptr<ModemJob> testJob();
    void endTest();
    void callOutTick();
    void graceTick();
    void firstRunTick();
    void clockTick();
    void startCountdown(Timer *timer);
    void queuePage();
    std::unique_ptr<ModemJob> pageJob();
    void pageFailed(const Outcome &outcome);
    // Logs a failed attempt and schedules the retry; what follows the hang-up.
    std::function<void()> afterPageFailure(const Phrase &reason);
    // Ends what is on the line: a carriage return first if a dial is
    // unanswered, then "ATH;" and its "OK", each awaited for a bounded time.
    // Hangs up the page or test on the line: the release goes ahead of all
    // that waits, then the job is cancelled, and what follows is then's.
    void releaseLine(std::function<void()> then);
    // Every job the engine queued goes to the channel here, its handle kept
    // to cancel it; a cancelled job's callbacks do nothing.
    void submit(std::unique_ptr<ModemJob> job);
    // The jobs waiting their turn, or every one, the one on the line last.
    void cancelJobs(bool running);
    void finishShutDown();
    // "ATH;" and its confirmation, with settle seconds of pause after it.
    Wait hangUpStep(double settle);
    void testFailed(const Outcome &outcome);
    void hangUp(std::function<void()> then);
    // "Waiting for Call." or "Waiting for next call.", unless nothing can be heard.
    void setWaitingStatus(const Phrase &waiting);
    void showStatus(const Phrase &text, Shown shown);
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
    void setThresholds(int v);
    void setSuspended(bool suspended);
    qint64 callOutLeft() const;
    qint64 graceLeft() const;
    // "ATDT" + digits + ";", only if every character is a dial character.
    Wait dial(const QString &digits);
    // The page's message, composed once per call, dialled as touch tones.
    Wait dialMessage();
    // The configured number, after flushing what the modem sent so far.
    Wait dialNumber();
    // An event with no log line of its own.
    void say(Event event);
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
    ClockTexts clockTexts_;

    State state_ = State::Waiting;
    Life life_ = Life::Running;
    Timer *clockTimer_;
    QTime shownSecond_;  // what the clock box shows
    Timer *callOutTimer_;
    Timer *graceTimer_;
    Timer *firstRunTimer_;
    Timer *retryTimer_;
    Timer *enableTimer_;
    Timer *reconnectTimer_;  // runs while the port is not open
    Timer *probeTimer_;      // until the next probe is due
    Timer *probeHoldTimer_;  // until a call's last line is old enough

    // The modem test's watch: what the modem sent during a test that is
    // neither an echo of its commands nor a reply is a call, taken when the
    // test ends. Present from the test's first dial until its end.
    struct TestWatch {
        bool heardCall = false;
    };
    std::optional<TestWatch> testWatch_;

    bool suspended_ = false;  // from Suspend until the thresholds are next 1
    int callOutSeconds_ = 0;
    int graceSeconds_ = 0;
    int firstRunTicks_ = 0;
    qint64 pageCounter_ = 0;
    int attempt_ = 0;
    int callerIdCommand_ = -1;  // the caller-ID command that got its "OK", if any
    CallerWatch *callerWatch_;
    std::optional<QString> callerDigits_;  // the caller of the call counted down
    QString eventCaller_;                  // that caller as events name it
    QString eventShown_;                   // and as the log shows it
    QString eventName_;                    // and the name: the phone book's, else caller ID's
    bool ignoringCall_ = false;            // a call not paged: its later rings are not calls
    std::unique_ptr<NumberMatching> numbers_;
    PhoneBook *phoneBook_;
    bool toldNoRegion_ = false;
    std::optional<QString> message_;  // kept for the retries of one call
    int hangUpsSent_ = 0;             // by the running page: its line is free once it has
    bool pageMade_ = false;           // the running page's message keyed and confirmed, or its phone rung
    bool numberRequired_ = false;
    Phrase status_;
    Shown shown_ = Shown::Nothing;
    // From start-up to the ready state: log lines of that time, for after
    // "Klaxor installed".
    std::optional<QList<std::function<void()>>> heldLog_;
    Phrase notListening_;       // shown instead of waiting while the port is not open
    bool namesHolder_ = false;  // that text names who holds the port
    Phrase resumeStatus_;       // what that text took the place of

    bool probeDue_ = false;
    bool probeHeardReply_ = false;  // a result code came during the probe, if not the one awaited
    // The port opened at start-up: the first probe's silence gets the
    // start-up's box, which a port that opens does not.
    bool startupProbe_ = false;
    qint64 lastCallLineMs_ = -1;   // the last ring, report or other call line
    qint64 probeTimedOutMs_ = -1;  // the last probe unanswered, for its late reply
    // How far a silent modem has been pressed: 0 answers; 1 set-up sent
    // again; 2 port reopened; 3 asked every kSilentProbeMs.
    int silentStep_ = 0;
    // Caller ID that stops: the call going on rang or was reported, calls
    // in a row rung without a report, said so, commands to send again.
    bool callRang_ = false;
    bool callReported_ = false;
    int callsWithoutReport_ = 0;
    bool callerIdStopped_ = false;
    bool callerIdResendDue_ = false;
    Shown resumeShown_ = Shown::Other;
    Phrase waiting_;                      // the waiting text last asked for
    std::optional<QString> refusedRate_;  // the stored rate last refused, said once
};

}  // namespace klaxor
