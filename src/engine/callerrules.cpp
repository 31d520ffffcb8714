#include "callerrules.h"

#include "engine/numbers.h"
#include "engine/phonebook.h"
#include "settings/livesettings.h"

namespace klaxor {

using namespace Qt::StringLiterals;

CallerRules::CallerRules(LiveSettingsHolder &live, PhoneBook &book, const QLocale &locale,
                         std::function<void(const Phrase &)> say, std::function<void(const Phrase &)> warn,
                         QObject *parent)
    : QObject(parent), live_(live), book_(book), locale_(locale), say_(std::move(say)), warn_(std::move(warn)),
      numbers_(std::make_unique<NumberMatching>()) {}

CallerRules::~CallerRules() = default;

const NumberMatcher &CallerRules::rules() {
    const CycleSettings &settings = live_.settings();
    const QString book = settings.phoneBook.trimmed();
    const bool inUse =
        !settings.ignoreNumbers.trimmed().isEmpty() || !settings.onlyNumbers.trimmed().isEmpty() || !book.isEmpty();
    const NumberMatcher &matcher = numbers_->matcher(settings.region, locale_, inUse);
    if (const std::optional<Phrase> problem = numbers_->takePluginProblem()) warn_(*problem);
    // Given the matcher first, so that the book is read and indexed once.
    book_.setMatcher(numbers_->current());
    book_.setPath(book);
    if (numbers_->noTerritory() && region_ == Region::Unsaid) {
        region_ = Region::SaidMissing;
        say_(logLabel(Said::NoRegion));
    }
    return matcher;
}

CallerRules::Verdict CallerRules::judge(const CallerId &caller) {
    Verdict v;
    v.digits = caller.hasNumber() ? caller.digits() : QString();
    switch (caller.kind) {
    case CallerId::Number::Known: v.caller = caller.number; break;
    case CallerId::Number::Private: v.caller = u"private"_s; break;
    case CallerId::Number::OutOfArea: v.caller = u"unavailable"_s; break;
    case CallerId::Number::Unknown: break;
    }
    const NumberMatcher &numbers = rules();
    const bool known = caller.kind == CallerId::Number::Known && !v.digits.isEmpty();
    const QString bookName = known ? book_.nameFor(caller.number) : QString();
    v.name = bookName.isEmpty() ? caller.name : bookName;
    // The log shows the number as people write it and the name the phone
    // book gives; the history keeps what caller ID sent beside it.
    CallerId shown = caller;
    if (known) shown.number = numbers.display(caller.number);
    v.shown = caller.hasNumber() ? shown.number : v.caller;
    QString sent = caller.describe().source();
    if (!bookName.isEmpty()) {
        const Phrase fromBook = said(Said::FromPhoneBook).arg(bookName);
        shown.name = fromBook.shown();
        sent += QLatin1Char(' ') + fromBook.source();
    }
    v.logged = logLabel(Said::Caller, said(Said::Caller).arg(shown.describe()));
    v.history = said(Said::Caller).arg(sent).source();
    // Unknown or withheld numbers are paged: when in doubt, page.
    if (!caller.hasNumber() || v.digits.isEmpty()) return v;
    const CycleSettings &live = live_.settings();
    if (ruleMatches(numbers, live.ignoreNumbers, caller.number))
        v.refusal = said(Said::RuleNeverPageFor);
    else if (!live.onlyNumbers.trimmed().isEmpty() && !ruleMatches(numbers, live.onlyNumbers, caller.number))
        v.refusal = said(Said::RulePageOnlyFor);
    return v;
}

}  // namespace klaxor
