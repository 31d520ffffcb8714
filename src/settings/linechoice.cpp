#include "linechoice.h"

#include "settings/keys.h"
#include "settings/store.h"

namespace klaxor {

std::optional<CellularMode> cellularModeOf(const QString &text) {
    const QString t = text.trimmed().toLower();
    if (t == u"auto") return CellularMode::Auto;
    if (t == u"0") return CellularMode::No;
    if (t == u"1") return CellularMode::Yes;
    return std::nullopt;
}

std::optional<LineKind> lineKindOf(const QString &text) {
    const QString t = text.trimmed().toLower();
    if (t == u"modem") return LineKind::Modem;
    if (t == u"sip") return LineKind::Sip;
    if (t == u"sms") return LineKind::Sms;
    return std::nullopt;
}

QString lineKindWord(LineKind kind) {
    switch (kind) {
    case LineKind::Modem: return QStringLiteral("modem");
    case LineKind::Sip: return QStringLiteral("sip");
    case LineKind::Sms: return QStringLiteral("sms");
    }
    return {};
}

LineChoice LineChoice::fromStore(const SettingsStore &store) {
    const auto read = [&store](const StoreKey &key) {
        return store.contains(key.key()) ? store.read(key.key()) : key.defaultValue();
    };
    LineChoice c;
    c.cellular = cellularModeOf(read(keys::cellular)).value_or(CellularMode::Auto);
    c.simPin = read(keys::simpin).trimmed().toLatin1();
    c.pageLine = lineKindOf(read(keys::pageline)).value_or(LineKind::Modem);
    c.fallbackLine = lineKindOf(read(keys::fallbackline));
    if (c.fallbackLine == c.pageLine) c.fallbackLine.reset();
    c.smsNumber = read(keys::smsnumber).trimmed();
    if (c.smsNumber.isEmpty()) c.smsNumber = read(keys::number).trimmed();
    c.smsTemplate = read(keys::smstemplate);
    c.smsParts = keys::smsparts.integerOr(read(keys::smsparts));
    return c;
}

}  // namespace klaxor
