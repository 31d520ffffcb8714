#pragma once
// A cellular modem as the modem's page line: the page dialled with
// "ATD<number>;", the message keyed with AT+VTS once the far end has
// answered (+COLP, or AT+CLCC), the hang-up with AT+CHUP. A phone is rung
// for its seconds whether or not it is answered; a test is a page of the
// test digits. A dial the modem refuses (a data-only stick, no network) is
// a failure with its code, for a fallback line to take.

#include "lines/modem/cellularline.h"
#include "lines/pageline.h"

#include <memory>

namespace klaxor {

class CellularVoiceLine : public PageLine {
    Q_OBJECT
public:
    CellularVoiceLine(ModemChannel &channel, CellularLine &cellular, QObject *parent = nullptr);
    ~CellularVoiceLine() override;

    QString kind() const override { return QStringLiteral("modem"); }
    Phrase refusal() const override;
    void start(const PageOrder &order) override;
    void release() override;
    bool holdsLine() const override { return running_; }

    // What a voice page's end is as a page line's outcome.
    static PageResult judged(const CellularOutcome &outcome, bool phone);

private:
    void done(const CellularOutcome &outcome, bool phone);
    // freed() once what the page left on the line (its hang-up) is done.
    void freeAfterHangUp();

    ModemChannel &channel_;
    CellularLine &cellular_;
    ModemJobHandle job_;
    ModemJobHandle barrier_;
    bool running_ = false;
    bool answered_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace klaxor
