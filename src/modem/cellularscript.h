#pragma once
// What Klaxor says to a cellular modem, as jobs on the modem channel: the
// set-up (is it cellular, the SIM's PIN, caller ID and answer reports), the
// line's health (network and signal), a voice page with its tones, a text
// page in PDU mode, and the hang-up. Knows no settings and no engine: the
// line that uses it says what to do and tells the user what came of it.
// Every wait is bounded, and timed on the clock the channel runs on.

#include "modem/cellularreplies.h"
#include "modem/modemchannel.h"
#include "modem/smspdu.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace klaxor {

// How a cellular job ended.
enum class CellularEnd {
    Done,
    NotCellular,  // no SIM state answered: a plain modem
    NoSim,        // no SIM inserted, or one that fails
    PinNeeded,    // the SIM asks for a PIN and none is set
    PinInvalid,   // the PIN set is no PIN (4 to 8 digits): never sent
    PinWrong,     // the SIM refused the PIN; the same PIN is never sent again
    SimLocked,    // only the PUK opens the SIM, or the device is locked
    NoNetwork,    // not registered, or the dial refused for want of a network
    InvalidNumber,
    Busy,
    NoAnswer,     // not answered in time, or the call gone unanswered
    DialRefused,  // the modem takes no voice dial (a data-only stick, no VoLTE)
    CallEnded,    // the far end hung up before the message was keyed
    SmsRefused,   // "+CMS ERROR: n" (or a refusal of PDU mode)
    Channel,      // the channel's own end: no reply, no prompt, lost, closed, cancelled
    // The SIM has had a wrong PIN already (AT+CPINR: fewer than three tries
    // left) that was not this run's: from another run or another device.
    // Only a PIN set after this run's was refused is risked, and never the
    // last try.
    PinTriesUsed,
};

struct CellularOutcome {
    CellularEnd end = CellularEnd::Done;
    Outcome channel;  // the wait that ended the job; its error the numbered one
    // PinWrong: this PIN was refused before and not sent this time: told once.
    bool saidBefore = false;
    // A voice page: AT+CHUP (or ATH after it) was answered "OK".
    bool hangUpConfirmed = false;
    int pinTriesLeft = -1;  // PinTriesUsed: as AT+CPINR said
    QList<int> references;  // a text page: each part's, as the network gave them

    bool ok() const { return end == CellularEnd::Done; }
    // The numbered error (-1: none) and what it means (empty: not known).
    int error() const { return channel.end == Outcome::End::Result ? channel.error : -1; }
    Phrase meaning() const;
};

// What the set-up found.
struct CellularModem {
    bool cellular = false;
    QString manufacturer;  // as AT+CGMI answered, cleaned
    SimState sim = SimState::Other;
    // The reports the modem took: caller ID, +CRING, +COLP.
    bool clip = false, crc = false, colp = false;
};

struct CellularHealth {
    Registration registration = Registration::None;  // the better of AT+CREG? and AT+CEREG?
    Signal signal;
};

class CellularScript : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCommandMs = ModemChannel::kCommandReplyMs;
    // The SIM checks a PIN slowly on some modules.
    static constexpr qint64 kPinMs = 10'000;
    static constexpr qint64 kPromptMs = 5'000;
    // From Ctrl-Z to "+CMGS:": the network's round trip.
    static constexpr qint64 kSmsReplyMs = 60'000;
    static constexpr qint64 kAnswerMs = 60'000;
    // AT+CLCC, while the far end rings: never more often.
    static constexpr qint64 kPollMs = 1'000;
    // A ',' in a voice page's message.
    static constexpr double kCommaSeconds = 2.0;

    CellularScript(Clock &clock, ModemChannel &channel, QObject *parent = nullptr);

    // Finds out whether the modem is cellular and sets it up: the channel
    // judges its lines as a cellular modem's from the start, and as a plain
    // one's again if it is none. pin: empty when none is set.
    using SetUpDone = std::function<void(const CellularModem &, const CellularOutcome &)>;
    ModemJobHandle setUp(const QByteArray &pin, const SetUpDone &done);
    // What the last set-up found.
    const CellularModem &modem() const { return modem_; }
    // A PIN refused once is never sent again, until the user sets another.
    void forgetRefusedPin() { refusedPin_.clear(); }

    // Network registration and signal. NoNetwork when not registered.
    using HealthDone = std::function<void(const CellularHealth &, const CellularOutcome &)>;
    ModemJobHandle checkHealth(const HealthDone &done);

    struct VoicePage {
        QString number;          // digits, '+', '*', '#'
        double pageSeconds = 0;  // from the answer to the first tone
        QString message;         // keyed one tone at a time; ',' pauses
        qint64 answerMs = kAnswerMs;
        // Told once, as the far end answers; may be empty.
        std::function<void()> answered;
    };
    using Done = std::function<void(const CellularOutcome &)>;
    // Dials, waits for the answer (+COLP, or AT+CLCC once a second while
    // it rings), waits the page seconds, keys the message, hangs up. A
    // failure after the dial hangs up too, as a hang-up job of its own.
    ModemJobHandle voicePage(const VoicePage &page, Done done);
    // Each part through "AT+CMGS=<length>", the "> " prompt, the PDU and
    // Ctrl-Z, after AT+CMGF=0; ESC when the prompt or the answer does not come.
    ModemJobHandle smsPage(const QList<SmsPart> &parts, Done done);
    // AT+CHUP, and ATH if that is refused or unanswered.
    ModemJobHandle hangUp(const std::function<void(bool confirmed)> &done = {});

private:
    struct Run;
    ModemJobHandle enqueue(ModemJob::Kind kind, const std::shared_ptr<Run> &run, QList<ModemJob::Step> steps);
    using Steps = std::shared_ptr<QList<ModemJob::Step>>;
    QList<ModemJob::Step> answerRound(const std::shared_ptr<Run> &run, const Steps &rest);
    QList<ModemJob::Step> answered(const std::shared_ptr<Run> &run, const Steps &rest);
    QList<ModemJob::Step> hangUpSteps(const std::shared_ptr<Run> &run);
    QList<ModemJob::Step> smsPart(const std::shared_ptr<Run> &run, const SmsPart &part);

    Clock &clock_;
    ModemChannel &channel_;
    CellularModem modem_;
    QByteArray refusedPin_;
    bool refusedThisRun_ = false;  // the SIM refused a PIN of this run's: its count says so
};

}  // namespace klaxor
