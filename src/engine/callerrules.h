#pragma once
// Who called, as the call rules and the phone book see it: the caller as
// the log, the history and the events give it, and whether the rules let
// the page go. Reads the phone book anew when its file or the rules change.

#include "core/caller.h"
#include "core/said.h"

#include <QLocale>
#include <QObject>
#include <functional>
#include <memory>

namespace klaxor {

class LiveSettingsHolder;
class NumberMatcher;
class NumberMatching;
class PhoneBook;

class CallerRules : public QObject {
    Q_OBJECT
public:
    struct Verdict {
        QString caller;   // as events name it ("private", the number as sent)
        QString shown;    // as the log shows it (national format for the home region)
        QString name;     // the phone book's, else caller ID's
        QString digits;   // the number's digits, for a message that keys them
        Phrase logged;    // "Caller: ..." as the log says it
        QString history;  // and in English with what caller ID sent
        Phrase refusal;   // the rule that keeps the call unpaged; empty: paged
    };
    // say: a log line; warn: one at warning priority.
    CallerRules(LiveSettingsHolder &live, PhoneBook &book, const QLocale &locale,
                std::function<void(const Phrase &)> say, std::function<void(const Phrase &)> warn,
                QObject *parent = nullptr);
    ~CallerRules() override;

    Verdict judge(const CallerId &caller);
    // How numbers compare under the settings of now; reads the phone book
    // when it is a new one, and says once what is wrong with the rules.
    const NumberMatcher &rules();

private:
    LiveSettingsHolder &live_;
    PhoneBook &book_;
    QLocale locale_;
    std::function<void(const Phrase &)> say_;
    std::function<void(const Phrase &)> warn_;
    std::unique_ptr<NumberMatching> numbers_;
    enum class Region { Unsaid, SaidMissing } region_ = Region::Unsaid;
};

}  // namespace klaxor
