#pragma once
// The modem's page line as the modem turns out to be: a landline modem's
// script, or a cellular one's (ATD<number>; and AT+VTS). Each order goes to
// the one that fits the modem as its set-up found it, and what that line
// says is this line's.

#include "lines/pageline.h"

#include <functional>

namespace klaxor {

class ModemLineSwitch : public PageLine {
    Q_OBJECT
public:
    // Neither line is owned; cellular() is asked at each order.
    ModemLineSwitch(PageLine &landline, PageLine &cellular, std::function<bool()> isCellular,
                    QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("modem"); }
    Phrase refusal() const override;
    void start(const PageOrder &order) override;
    void release() override { on_->release(); }
    bool holdsLine() const override { return landline_.holdsLine() || cellular_.holdsLine(); }
    // One modem behind both: either being brought back holds the other too.
    Readiness readiness() const override;

private:
    PageLine &current() const { return isCellular_() ? cellular_ : landline_; }

    PageLine &landline_;
    PageLine &cellular_;
    std::function<bool()> isCellular_;
    PageLine *on_;  // the line the last order went to
};

}  // namespace klaxor
