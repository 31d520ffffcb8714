#include "numbers.h"

#include "core/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

QString &pluginDirOverride() {
    static QString dir;
    return dir;
}

}  // namespace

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

void NumberMatching::setPluginDir(const QString &dir) { pluginDirOverride() = dir; }

QStringList NumberMatching::pluginDirs() {
    QStringList dirs;
    if (!pluginDirOverride().isEmpty()) dirs << pluginDirOverride();
    const QString app = QCoreApplication::applicationDirPath();
    dirs << app << QDir::cleanPath(app + QLatin1Char('/') + QLatin1String(KLAXOR_PLUGIN_RELATIVE_DIR));
    return dirs;
}

NumberMatcherFactory *NumberMatching::factory() {
    if (triedPlugin_) return factory_;
    triedPlugin_ = true;
    for (const QString &dir : pluginDirs()) {
        const QString path = dir + u"/libklaxorphonenumber.so"_s;
        if (!QFileInfo::exists(path)) continue;
        QPluginLoader loader(path);
        factory_ = qobject_cast<NumberMatcherFactory *>(loader.instance());
        if (!factory_) qCWarning(lcEngine) << "numbers compared as digits:" << loader.errorString();
        return factory_;
    }
    qCWarning(lcEngine) << "numbers compared as digits: libklaxorphonenumber.so not found in" << pluginDirs();
    return nullptr;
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
    std::unique_ptr<NumberMatcher> m = made ? made->create(wanted) : nullptr;
    if (!m) {
        if (made) qCWarning(lcEngine) << "no such region, numbers compared as digits:" << wanted;
        return given(digits_);
    }
    matcher_ = std::move(m);
    region_ = wanted;
    return given(matcher_);
}

}  // namespace klaxor
