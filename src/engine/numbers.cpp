#include "numbers.h"

#include "core/logging.h"
#include "core/plugins.h"

#include <QCollator>

#include <algorithm>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

// Regions whose national numbers begin with a trunk prefix that the
// international form drops: code, country code, trunk prefix, exit prefix.
// Kept short and sure; a region missing here is compared by digits.
struct TrunkRule {
    const char *region;
    const char *countryCode;
    const char *trunk;
    const char *exit;
};
constexpr TrunkRule kTrunkRules[] = {
    {"GB", "44", "0", "00"}, {"IE", "353", "0", "00"}, {"DE", "49", "0", "00"},   {"FR", "33", "0", "00"},
    {"NL", "31", "0", "00"}, {"BE", "32", "0", "00"},  {"CH", "41", "0", "00"},   {"AT", "43", "0", "00"},
    {"SE", "46", "0", "00"}, {"FI", "358", "0", "00"}, {"AU", "61", "0", "0011"}, {"NZ", "64", "0", "00"},
    {"US", "1", "1", "011"}, {"CA", "1", "1", "011"},
};

}  // namespace

std::shared_ptr<TrunkMatcher> TrunkMatcher::forRegion(const QString &region) {
    for (const TrunkRule &rule : kTrunkRules)
        if (region == QLatin1StringView(rule.region))
            return std::shared_ptr<TrunkMatcher>(new TrunkMatcher(
                QLatin1StringView(rule.countryCode), QLatin1StringView(rule.trunk), QLatin1StringView(rule.exit)));
    return nullptr;
}

QString TrunkMatcher::international(const QString &text) const {
    const QString digits = digitsOf(text);
    if (digits.isEmpty()) return {};
    if (text.trimmed().startsWith(u'+')) return digits;
    if (digits.startsWith(exit_)) return digits.mid(exit_.size());
    if (digits.startsWith(trunk_)) return countryCode_ + digits.mid(trunk_.size());
    // North America's ten digits are a whole national number without the 1.
    if (countryCode_ == u"1" && digits.size() == 10) return countryCode_ + digits;
    return {};
}

bool TrunkMatcher::matches(const QString &entry, const QString &number) const {
    if (DigitsMatcher().matches(entry, number)) return true;
    const QString a = international(entry);
    return !a.isEmpty() && a == international(number);
}

bool TrunkMatcher::startsWith(const QString &prefix, const QString &number) const {
    if (DigitsMatcher().startsWith(prefix, number)) return true;
    // A prefix in either form against the number in the same form.
    const QString digits = digitsOf(prefix);
    if (prefix.trimmed().startsWith(u'+') || digits.startsWith(exit_)) {
        const QString n = international(number);
        return !n.isEmpty() && n.startsWith(international(prefix));
    }
    // A national prefix against a number of the region, written nationally.
    const QString n = international(number);
    if (!n.startsWith(countryCode_)) return false;
    const QString national = n.mid(countryCode_.size());
    if (digits.startsWith(trunk_) && (trunk_ + national).startsWith(digits)) return true;
    // North America's trunk prefix is often left off.
    return countryCode_ == u"1" && national.startsWith(digits);
}

bool ruleMatches(const NumberMatcher &matcher, const QString &rules, const QString &number) {
    if (digitsOf(number).isEmpty()) return false;
    for (const QString &entry : rules.split(QLatin1Char(','))) {
        QString rule = entry.trimmed();
        if (rule.endsWith(QLatin1Char('*'))) {
            rule.chop(1);
            if (digitsOf(rule).isEmpty() || matcher.startsWith(rule, number)) return true;
        } else if (!digitsOf(rule).isEmpty() && matcher.matches(rule, number)) {
            return true;
        }
    }
    return false;
}

NumberMatching::NumberMatching() = default;
NumberMatching::~NumberMatching() = default;

NumberMatcherFactory *NumberMatching::factory() {
    if (triedPlugin_) return factory_;
    triedPlugin_ = true;
    const PluginLoad load = loadPlugin(Plugin::PhoneNumber, KLAXOR_PHONENUMBER_IID);
    factory_ = qobject_cast<NumberMatcherFactory *>(load.instance);
    if (!factory_)
        pluginProblem_ = logLabel(Said::NumbersWithoutPlugin, said(Said::NumbersWithoutPlugin).arg(load.why));
    return factory_;
}

QList<Region> NumberMatching::regions(const QLocale &locale) {
    NumberMatcherFactory *made = factory();
    if (!made) return {};
    QList<Region> list = made->regions(locale.bcp47Name());
    QCollator order(locale);
    std::sort(list.begin(), list.end(),
              [&order](const Region &a, const Region &b) { return order.compare(a.name, b.name) < 0; });
    return list;
}

const NumberMatcher &NumberMatching::matcher(const QString &region, const QLocale &locale, bool inUse) {
    QString wanted = region.trimmed().toUpper();
    noTerritory_ = false;
    const auto given = [this](std::shared_ptr<const NumberMatcher> m) -> const NumberMatcher & {
        current_ = std::move(m);
        return *current_;
    };
    if (wanted.isEmpty()) {
        // The locale's territory only matters once numbers are compared.
        if (!inUse) return given(digits_);
        if (locale.territory() != QLocale::AnyTerritory) wanted = QLocale::territoryToCode(locale.territory());
        if (wanted.isEmpty()) {
            noTerritory_ = true;
            return given(digits_);
        }
    }
    if (matcher_ && wanted == region_) return given(matcher_);
    NumberMatcherFactory *made = factory();
    if (!made) {
        if (!trunk_ || wanted != region_) trunk_ = TrunkMatcher::forRegion(wanted);
        region_ = trunk_ ? wanted : QString();
        if (trunk_) return given(trunk_);
        return given(digits_);
    }
    std::unique_ptr<NumberMatcher> m = made->create(wanted);
    if (!m) {
        if (made) qCWarning(lcEngine) << "no such region, numbers compared as digits:" << wanted;
        return given(digits_);
    }
    matcher_ = std::move(m);
    region_ = wanted;
    return given(matcher_);
}

}  // namespace klaxor
