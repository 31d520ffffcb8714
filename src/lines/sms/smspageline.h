#pragma once
// A page line that sends the page as a text message from the cellular
// modem: the text from the template, encoded in PDU mode (7-bit where it
// fits, UCS-2 otherwise, concatenated up to the parts allowed), sent with
// AT+CMGS; a refusal is said with its "+CMS ERROR" code and meaning.

#include "core/clock.h"
#include "lines/modem/cellularline.h"
#include "lines/pageline.h"
#include "lines/sms/smstext.h"

#include <QLocale>
#include <functional>
#include <memory>

namespace klaxor {

class SmsPageLine : public PageLine {
    Q_OBJECT
public:
    struct Settings {
        QString number;  // where texts go: "+" and digits, or digits (spaces and dashes allowed)
        QString templ;   // empty: the program's own
        int parts = 3;
    };

    SmsPageLine(Clock &clock, ModemChannel &channel, CellularLine &cellular, std::function<Settings()> settings,
                QObject *parent = nullptr);
    ~SmsPageLine() override;

    QString kind() const override { return QStringLiteral("sms"); }
    Phrase refusal() const override;
    void start(const PageOrder &order) override;
    void release() override;
    bool holdsLine() const override { return running_; }

    // The text the last order sent, as composed (before any cut).
    const QString &lastText() const { return lastText_; }
    void setLocale(const QLocale &locale) { locale_ = locale; }

    // "+44 7700-900123" gives "+447700900123"; empty if anything else is in it.
    static QString smsNumber(const QString &number);

private:
    void finish(const PageResult &result);
    PageResult judged(const CellularOutcome &outcome) const;

    Clock &clock_;
    ModemChannel &channel_;
    CellularLine &cellular_;
    std::function<Settings()> settings_;
    QLocale locale_;
    ModemJobHandle job_;
    bool running_ = false;
    quint8 reference_ = 0;
    QString lastText_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace klaxor
