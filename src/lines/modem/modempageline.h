#pragma once
// The modem as a page line: the page, phone and test scripts over the
// channel, the hang-up after a failure, and the release that frees the line
// at once (the program ending, the port being changed).

#include "lines/modem/recoveryladder.h"
#include "lines/pageline.h"
#include "modem/modemchannel.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>

namespace klaxor {

// Characters a modem accepts in a dial string.
bool isDialString(const QString &text);

// What the modem's outcome is as a page line's.
PageResult pageResult(const Outcome &outcome);

class ModemPageLine : public PageLine {
    Q_OBJECT
public:
    // Letting go while a dial is unanswered: how long the result of the
    // carriage return that aborts it is awaited; the "OK" to each "ATH;" is
    // awaited kHangUpReplyMs.
    static constexpr qint64 kDialAbortReplyMs = 1'000;
    static constexpr qint64 kHangUpReplyMs = ModemChannel::kHangUpReplyMs;

    explicit ModemPageLine(ModemChannel &channel, QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("modem"); }
    Phrase refusal() const override;
    void start(const PageOrder &order) override;
    void release() override;
    bool holdsLine() const override;
    void stop() override;
    // Not ready while a step of the silent modem's recovery may bring it
    // back; ready again once it answers, or once the ladder gives up (a page
    // is then tried, and fails, as on any silent modem).
    Readiness readiness() const override;
    void followRecovery(RecoveryLadder *ladder);

private:
    enum class Progress { Trying, Made };

    std::unique_ptr<ModemJob> pageJob(const PageOrder &order);
    std::unique_ptr<ModemJob> testJob(const PageOrder &order);
    void failed(const Outcome &outcome);
    // Hangs up at once, then lets the modem's answer to it pass and drops
    // it, so that it is not taken for a call; freed() follows.
    void hangUp();
    // "ATDT" + digits + ";", only if every character is a dial character.
    Wait dial(const QString &digits);
    // "ATH;" and its confirmation, with settle seconds of pause after it.
    Wait hangUpStep(double settle);
    void submit(std::unique_ptr<ModemJob> job);
    // The jobs waiting their turn, or every one.
    void cancelJobs(bool running);

    ModemChannel &channel_;
    QList<ModemJobHandle> jobs_;  // not yet ended when last looked
    ModemJobHandle release_;      // the line let go, until it is down
    QPointer<RecoveryLadder> ladder_;
    // The running page: trying, or made (its message keyed and confirmed,
    // or its phone rung).
    Progress progress_ = Progress::Trying;
    enum class Life { Running, Stopping } life_ = Life::Running;
};

}  // namespace klaxor
