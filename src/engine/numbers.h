#pragma once
// Caller numbers compared as numbers, and shown as people write them. The
// digits rule is built in; libphonenumber's rule is a plugin, loaded only
// when a region, a rule or a phone book asks for it, as it costs memory.

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtPlugin>
#include <memory>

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

// What the plugin gives: a matcher for a home region ("GB"), or none when
// the region is not one it knows.
class NumberMatcherFactory {
public:
    virtual ~NumberMatcherFactory() = default;
    virtual std::unique_ptr<NumberMatcher> create(const QString &region) const = 0;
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
    // Where the plugin is looked for: dir first when set, then beside the
    // program (the build tree), then the library folder it is installed to.
    static void setPluginDir(const QString &dir);
    static QStringList pluginDirs();

private:
    NumberMatcherFactory *factory();

    std::shared_ptr<DigitsMatcher> digits_ = std::make_shared<DigitsMatcher>();
    std::shared_ptr<NumberMatcher> matcher_;
    std::shared_ptr<const NumberMatcher> current_ = digits_;
    QString region_;
    bool noTerritory_ = false;
    bool triedPlugin_ = false;
    NumberMatcherFactory *factory_ = nullptr;
};

}  // namespace klaxor

#define KlaxorNumberMatcherFactory_iid "org.example.klaxor.NumberMatcherFactory/2"
Q_DECLARE_INTERFACE(klaxor::NumberMatcherFactory, KlaxorNumberMatcherFactory_iid)
