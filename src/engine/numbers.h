#pragma once
// Caller numbers compared as numbers, and shown as people write them. The
// digits rule is built in; libphonenumber's rule is a plugin, loaded only
// when a region, a rule or a phone book asks for it, as it costs memory.

#include "core/said.h"
#include <QList>

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtPlugin>
#include <memory>
#include <optional>
#include <utility>

namespace klaxor {

class NumberMatcher {
public:
    virtual ~NumberMatcher() = default;
    // Whether a caller's number is the number of one rule or phone book entry.
    virtual bool matches(const QString &entry, const QString &number) const = 0;
    // Whether a caller's number starts with a rule's prefix (without its "*").
    virtual bool startsWith(const QString &prefix, const QString &number) const = 0;
    // The number as the log and notifications show it.
    virtual QString display(const QString &number) const = 0;
    // The number as an index key: numbers that match have equal keys, and
    // numbers that do not, different ones. Empty where the matcher cannot
    // read the number and compares it by its digits.
    virtual QString key(const QString &number) const {
        Q_UNUSED(number);
        return {};
    }
};

// A home region: its two letters ("GB") and its name in some language.
struct Region {
    QString code;
    QString name;
};

// What the plugin gives: a matcher for a home region ("GB"), or none when
// the region is not one it knows; and the regions it knows, named in a
// language (a BCP 47 name, "de-DE").
class NumberMatcherFactory {
public:
    virtual ~NumberMatcherFactory() = default;
    virtual std::unique_ptr<NumberMatcher> create(const QString &region) const = 0;
    virtual QList<Region> regions(const QString &language) const = 0;
};

// The ASCII digits of a text ("+44 7700-900123" is "447700900123").
// Inline, as the plugin uses it and links nothing of the programs.
inline QString digitsOf(const QString &text) {
    QString digits;
    for (const QChar c : text)
        if (c.isDigit() && c.unicode() < 0x80) digits.append(c);
    return digits;
}

// Numbers as their digits: equal digits match, nothing is reformatted.
class DigitsMatcher final : public NumberMatcher {
public:
    bool matches(const QString &entry, const QString &number) const override {
        const QString digits = digitsOf(entry);
        return !digits.isEmpty() && digits == digitsOf(number);
    }
    bool startsWith(const QString &prefix, const QString &number) const override {
        return digitsOf(number).startsWith(digitsOf(prefix));
    }
    QString display(const QString &number) const override { return number; }
};

// Without the plugin: numbers as their digits, where a number written
// with the region's trunk prefix ("07700 900123" in GB) is the same as the
// one with its country code ("+44 7700 900123", "0044 ..."). Only for the
// regions of a small table whose trunk prefix is dropped after the country
// code; elsewhere, or for any other form, digits as DigitsMatcher compares
// them: a rule never matches more numbers than its digits name.
class TrunkMatcher final : public NumberMatcher {
public:
    // None for a region not in the table.
    static std::shared_ptr<TrunkMatcher> forRegion(const QString &region);
    bool matches(const QString &entry, const QString &number) const override;
    bool startsWith(const QString &prefix, const QString &number) const override;
    QString display(const QString &number) const override { return number; }
    QString key(const QString &number) const override { return international(number); }
    // The number with its country code, as digits; empty when the form
    // is none that the table reads.
    QString international(const QString &text) const;

private:
    TrunkMatcher(QString countryCode, QString trunk, QString exit)
        : countryCode_(std::move(countryCode)), trunk_(std::move(trunk)), exit_(std::move(exit)) {}
    QString countryCode_;
    QString trunk_;
    QString exit_;  // the international call prefix
};

// Whether a number matches a rule list: numbers or prefixes ending in "*",
// comma-separated. An entry with no digits matches nothing, "*" alone
// matches every number that has digits.
bool ruleMatches(const NumberMatcher &matcher, const QString &rules, const QString &number);

// The matcher the settings ask for, the plugin loaded the first time it is
// needed and kept.
class NumberMatching {
public:
    NumberMatching();
    ~NumberMatching();
    // region: as stored, empty for the locale's territory; inUse: whether a
    // rule or phone book compares numbers.
    const NumberMatcher &matcher(const QString &region, const QLocale &locale, bool inUse);
    // The matcher last given, for those that keep it (a worker thread).
    std::shared_ptr<const NumberMatcher> current() const { return current_; }
    // Whether the last matcher asked for wanted a territory and found none.
    bool noTerritory() const { return noTerritory_; }
    // The region in use, empty for digits.
    QString region() const { return region_; }
    // The regions the plugin knows, named in locale's language, by name;
    // none without the plugin. Loads it.
    QList<Region> regions(const QLocale &locale);
    // The plugin missing or not loading, with how numbers are compared
    // instead: given once, to be said, after the first matcher that wanted it.
    std::optional<Phrase> takePluginProblem() { return std::exchange(pluginProblem_, std::nullopt); }

private:
    NumberMatcherFactory *factory();

    std::shared_ptr<DigitsMatcher> digits_ = std::make_shared<DigitsMatcher>();
    std::shared_ptr<TrunkMatcher> trunk_;
    std::optional<Phrase> pluginProblem_;
    std::shared_ptr<NumberMatcher> matcher_;
    std::shared_ptr<const NumberMatcher> current_ = digits_;
    QString region_;
    bool noTerritory_ = false;
    bool triedPlugin_ = false;
    NumberMatcherFactory *factory_ = nullptr;
};

}  // namespace klaxor

#define KLAXOR_PHONENUMBER_IID "org.klaxor.PhoneNumber/3"
Q_DECLARE_INTERFACE(klaxor::NumberMatcherFactory, KLAXOR_PHONENUMBER_IID)
