// Numbers as libphonenumber reads them, in a home region. A plugin of its
// own, so that a Klaxor that compares no numbers never maps the library.
#include "engine/numbers.h"

#include <QObject>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <set>
#include <string>

namespace klaxor {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

class PhoneNumberMatcher final : public NumberMatcher {
public:
    explicit PhoneNumberMatcher(const std::string &region)
        : util_(*PhoneNumberUtil::GetInstance()), region_(region), countryCode_(util_.GetCountryCodeForRegion(region)) {
    }

    bool matches(const QString &entry, const QString &number) const override {
        PhoneNumber a, b;
        if (!parse(entry, a) || !parse(number, b)) return DigitsMatcher().matches(entry, number);
        // A short match ("5551212" against "4075551212") would silence more
        // callers than the rule names.
        const PhoneNumberUtil::MatchType match = util_.IsNumberMatch(a, b);
        return match == PhoneNumberUtil::EXACT_MATCH || match == PhoneNumberUtil::NSN_MATCH;
    }

    bool startsWith(const QString &prefix, const QString &number) const override {
        PhoneNumber n;
        if (!parse(number, n)) return DigitsMatcher().startsWith(prefix, number);
        const bool international = prefix.trimmed().startsWith(QLatin1Char('+'));
        std::string text;
        if (!international && isHome(n))
            util_.Format(n, PhoneNumberUtil::NATIONAL, &text);
        else
            util_.Format(n, PhoneNumberUtil::E164, &text);
        return digitsOf(QString::fromStdString(text)).startsWith(digitsOf(prefix));
    }

    QString display(const QString &number) const override {
        PhoneNumber n;
        if (!parse(number, n)) return number;
        std::string text;
        util_.Format(n, isHome(n) ? PhoneNumberUtil::NATIONAL : PhoneNumberUtil::INTERNATIONAL, &text);
        return QString::fromStdString(text);
    }

    // Equal where IsNumberMatch finds the two the same number: what it
    // compares, once the raw input and the source of the code are set aside.
    QString key(const QString &number) const override {
        PhoneNumber n;
        if (!parse(number, n)) return {};
        const auto field = [](bool has, const QString &value) { return has ? value : QStringLiteral("-"); };
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(n.country_code())
            .arg(n.national_number())
            .arg(field(n.has_extension(), QString::fromStdString(n.extension())),
                 field(n.has_italian_leading_zero(), QString::number(n.italian_leading_zero())),
                 field(n.has_number_of_leading_zeros(), QString::number(n.number_of_leading_zeros())));
    }

private:
    bool parse(const QString &text, PhoneNumber &number) const {
        if (digitsOf(text).isEmpty()) return false;
        return util_.Parse(text.toStdString(), region_, &number) == PhoneNumberUtil::NO_PARSING_ERROR;
    }
    bool isHome(const PhoneNumber &n) const { return n.country_code() == countryCode_; }

    const PhoneNumberUtil &util_;
    std::string region_;
    int countryCode_;
};

}  // namespace

class PhoneNumberPlugin : public QObject, public NumberMatcherFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KLAXOR_PHONENUMBER_IID FILE "phonenumber.json")
    Q_INTERFACES(klaxor::NumberMatcherFactory)
public:
    std::unique_ptr<NumberMatcher> create(const QString &region) const override {
        const std::string code = region.toUpper().toStdString();
        if (code.size() != 2 || PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(code) == 0) return nullptr;
        return std::make_unique<PhoneNumberMatcher>(code);
    }
    QList<Region> regions(const QString &language) const override {
        std::set<std::string> codes;
        PhoneNumberUtil::GetInstance()->GetSupportedRegions(&codes);
        // The names as ICU, which the library uses anyway, has them.
        const icu::Locale in(language.toUtf8().replace('-', '_').constData());
        QList<Region> list;
        for (const std::string &code : codes) {
            icu::UnicodeString name;
            icu::Locale(nullptr, code.c_str()).getDisplayCountry(in, name);
            std::string utf8;
            name.toUTF8String(utf8);
            list.append({QString::fromStdString(code),
                         utf8.empty() ? QString::fromStdString(code) : QString::fromStdString(utf8)});
        }
        return list;
    }
};

}  // namespace klaxor

#include "phonenumber.moc"
