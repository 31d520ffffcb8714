#pragma once
// A Hayes modem simulated on a pseudo-terminal: the program opens
// slavePath() like any serial device, the simulator answers on the master.
// Every delay runs on the given Clock, so a virtual clock drives it in tests.

#include "core/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;

namespace klaxor::sim {

// How a call's caller ID reaches the program, as modems and networks send it.
enum class CallerIdFormat {
    Us,               // Rockwell formatted "NMBR = ...", between the first and second RING
    Uk,               // V.253 spelling "NMBR=...", before the first RING
    Clip,             // 3GPP "+CLIP:" after every RING
    Private,          // Rockwell formatted, the number withheld: "NMBR = P"
    ClipUnavailable,  // "+CLIP:" with CLI validity 2: the network did not pass the number on
};

// A cellular modem's answers (3GPP TS 27.007 and 27.005), beside the Hayes
// ones: the SIM and its PIN, the network, calls with +CLIP and +CRING, a
// voice call answered some time after "ATD<number>;" (+COLP, +CLCC), tones
// with AT+VTS, AT+CHUP, and text messages in PDU mode (AT+CMGS).
struct CellularConfig {
    QByteArray pin;          // empty: the SIM asks for none
    int registration = 1;    // +CREG/+CEREG <stat>: 0 none, 1 home, 2 searching, 3 denied, 5 roaming
    int signal = 20;         // +CSQ <rssi>: 0 to 31, 99 unknown
    bool voice = true;       // false: a data-only stick, which refuses a voice dial
    qint64 answerMs = 3000;  // from "ATD<number>;" to the far end answering
    QByteArray manufacturer = "Klaxor simulated cellular";
    int pinTriesUsed = 0;    // wrong PINs given before (another program, another run)
    bool knowsCpinr = true;  // answers AT+CPINR with the tries left
};

enum class CallState { None, Dialling, Active };

class SimModem : public QObject {
    Q_OBJECT
public:
    struct Command {
        QByteArray text;  // as received, without the line end
        qint64 atMs = 0;  // clock.elapsedMs() when the line ended
    };

    // Lines longer than this are cut, so a flood cannot grow memory.
    static constexpr qsizetype kMaxLine = 4096;

    explicit SimModem(Clock &clock, QObject *parent = nullptr);
    ~SimModem() override;

    // False (with errorString()) if the pty could not be made.
    bool isOpen() const { return master_ >= 0; }
    QString errorString() const { return error_; }
    QString slavePath() const { return slavePath_; }

    void setEcho(bool on) { echo_ = on; }
    bool echo() const { return echo_; }
    // Frames every result code on both sides; "\r\n" by default.
    void setLineEnd(const QByteArray &end) { lineEnd_ = end; }
    // Time from a dial command to its result code; 0 answers at once.
    void setDialDelayMs(qint64 ms) { dialDelayMs_ = ms; }
    // Next dial answers with code instead of OK; empty code: no answer.
    void queueResult(const QByteArray &code) { queued_.append(code); }
    // No echo and no result codes at all, like a modem switched off.
    void setSilent(bool on) { silent_ = on; }
    // gapMs > 0: result codes leave one byte at a time, gapMs apart.
    void setSplitReplies(int gapMs);

    // Sends RING as a result code; emits resultSent("RING"). With caller
    // ID set, the report goes with it where its format puts it.
    void ring();
    // The next ring() is the first of a call.
    void newCall() { ringsInCall_ = 0; }
    // Every call from now on carries this caller; an empty number and name
    // stop it. The name may be empty.
    void setCallerId(CallerIdFormat format, const QByteArray &number, const QByteArray &name = {});
    // A message-waiting report with no number, no name and no ring.
    void sendMessageWaiting();
    // The report text a format sends with one ring, framed by line ends.
    static QByteArray callerIdReport(CallerIdFormat format, const QByteArray &number, const QByteArray &name,
                                     const QDateTime &when);
    // The cellular personality, from now on.
    void setCellular(const CellularConfig &config);
    bool cellular() const { return cellular_; }
    // The next AT+CMGS is refused with "+CMS ERROR: code".
    void queueSmsError(int code) { smsErrors_.append(code); }
    CallState callState() const { return callState_; }
    // Wrong PINs given since the last right one; at three the SIM wants its PUK.
    int pinFailures() const { return pinFailures_; }
    // The PDUs sent with AT+CMGS, in hex as written (Ctrl-Z not included).
    const QByteArrayList &smsSent() const { return smsSent_; }
    // Each of these commands (as typed, any case) is answered "ERROR".
    void refuse(const QByteArray &command) { refused_.append(command.toUpper()); }
    // Writes bytes unframed, at once, ahead of any split reply in progress.
    void sendRaw(const QByteArray &bytes);
    // Pulls the plug: the program's reads and writes on the slave fail.
    void closeMaster();

    // The program's side of the line, when the caller can see it: what it
    // has written and what it has read (or dropped) in all. The pending
    // counts below then take in bytes still inside the pty, which hands
    // them over from a kernel worker that a busy machine can hold up.
    struct Peer {
        std::function<qint64()> written, read;
    };
    // Set anew each time the program opens the port: what was on its way
    // before is gone. An empty peer is the pty's own counts alone.
    void setPeer(Peer peer);

    // Bytes the program wrote that the simulator has not read yet.
    int pendingToModem() const;
    // Bytes the simulator wrote that the program has not read yet.
    int pendingToProgram() const;
    // The pty's master end, for a wait until the program's bytes arrive (-1 when closed).
    int masterFd() const { return master_; }
    // Result-code bytes still waiting for their time (split replies).
    int scheduledBytes() const { return int(split_.size()); }

    const QList<Command> &commands() const { return commands_; }
    void clearCommands() { commands_.clear(); }

    // Off hook from a dial until ATH or a result that drops the line.
    bool offHook() const { return offHook_; }
    // The last dial's result is still to come (delayed, or scripted silence).
    bool dialPending() const { return !dialTimers_.isEmpty() || dialSilent_; }

    static bool isDialCommand(const QByteArray &command);
    // "ATDT1#;" gives "1#": the dial string without modifiers or ';'.
    static QByteArray dialString(const QByteArray &command);

signals:
    // Emitted before the reply, so a handler may still queueResult().
    void commandReceived(const klaxor::sim::SimModem::Command &command);
    // keyed: the dial came while already off hook (tones on a live call).
    void dialled(const QByteArray &number, bool keyed);
    void hungUp();
    // A bare carriage return came while a dial awaited its result: as a
    // Hayes modem does, the dial is given up: on hook, "NO CARRIER".
    void dialAborted();
    // A result code started on its way (also RING), not for silence.
    void resultSent(const QByteArray &code);
    // Cellular: a digit keyed with AT+VTS on an active call.
    void toneKeyed(char digit);
    // Cellular: a text message taken (the PDU in hex) or refused (code > 0).
    void smsSubmitted(const QByteArray &pdu, int cmsError);

private:
    void onReadable();
    void onWritable();
    void handleLine(const QByteArray &line);
    void reply(const QByteArray &code);
    void sendText(const QByteArray &framed);
    void writeNow(const QByteArray &bytes);
    void sendNextSplitByte();
    void abortDial();
    static qsizetype dialIndex(const QByteArray &command);
    bool handleCellular(const QByteArray &line);
    void cellularDial(const QByteArray &line);
    void endCellularCall();
    void feedSms(char c);
    void cellularError(int cme);
    bool openPty();
    bool fail(const QString &why);

    Clock &clock_;
    int master_ = -1;
    int slaveKeep_ = -1;
    QString slavePath_;
    QString error_;
    QSocketNotifier *readNotifier_ = nullptr;
    QSocketNotifier *writeNotifier_ = nullptr;

    QByteArray line_;
    QByteArray out_;  // could not be written yet (slave side full)
    QByteArray split_;
    Timer *splitTimer_ = nullptr;
    int splitGapMs_ = 0;

    bool echo_ = true;
    bool silent_ = false;
    bool offHook_ = false;
    QByteArray lineEnd_ = "\r\n";
    qint64 dialDelayMs_ = 0;
    QList<QByteArray> queued_;
    QList<Timer *> dialTimers_;  // dials' delayed results
    bool dialSilent_ = false;    // the last dial gets no result
    QList<Command> commands_;
    QList<QByteArray> refused_;
    bool callerIdSet_ = false;
    CallerIdFormat callerIdFormat_ = CallerIdFormat::Us;
    QByteArray callerNumber_, callerName_;
    int ringsInCall_ = 0;
    Peer peer_;
    qint64 totalWritten_ = 0, totalRead_ = 0;  // on the master
    qint64 lostToProgram_ = 0, lostToModem_ = 0;

    bool cellular_ = false;
    CellularConfig cellularConfig_;
    enum class Sim { Ready, WantsPin, WantsPuk } sim_ = Sim::Ready;
    int pinFailures_ = 0;
    int cmee_ = 0;     // 1: numbered +CME ERROR; 0: plain ERROR
    int pduMode_ = 0;  // AT+CMGF: 0 PDU, 1 text
    bool clip_ = false, crc_ = false, colp_ = false;
    CallState callState_ = CallState::None;
    QByteArray callNumber_;
    Timer *answerTimer_ = nullptr;
    int smsLength_ = -1;  // an AT+CMGS is taking its PDU
    QByteArray smsPdu_;
    QList<int> smsErrors_;
    QByteArrayList smsSent_;
    int smsReference_ = 0;
};

// Runs the event loop until no byte is in flight either way for a few
// rounds in a row. For tests and tools only. Quick looks fewer times and
// only yields between looks (the fuzzers, where a slow settle starves the
// search; a byte it misses only arrives a little later).
enum class Settle { Patient, Quick };
void settleIo(SimModem &modem, Settle pace = Settle::Patient);

}  // namespace klaxor::sim
