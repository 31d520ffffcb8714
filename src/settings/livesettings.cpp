#include "livesettings.h"

#include "settings/keys.h"
#include "settings/store.h"

#include <QLocale>

#include <cmath>

namespace klaxor {

QString LiveSettings::transmitText() const {
    return transmitIndex >= 0 && transmitIndex < transmitEntries.size() ? transmitEntries.at(transmitIndex) : QString();
}

void LiveSettings::selectTransmit(int index) {
    transmitIndex = index >= 0 && index < transmitEntries.size() ? index : -1;
}

void LiveSettings::checkPort(int i) {
    if (i < 1 || i > 4) return;
    portChecked.fill(false);
    portChecked[i] = true;
    port = i;
}

QString LiveSettings::device() const { return port >= 1 && port < int(devices.size()) ? devices[port] : QString(); }

void LiveSettings::setDevice(const QString &path) {
    if (port >= 1 && port < int(devices.size())) devices[port] = path;
}

void LiveSettings::checkBaud(int index) {
    if (index < 0 || index >= int(kBaudRates.size())) return;
    baudChecked.fill(false);
    baudChecked[index] = true;
    baudRate = QString::number(kBaudRates[index]);
}

void LiveSettings::setPound(int value) {
    pound = value ? 1 : 0;
    if (pound) phone = 0;
}

void LiveSettings::setPhone(int value) {
    phone = value ? 1 : 0;
    if (phone) pound = 0;
}

namespace {
QLocale plainNumbers() {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c;
}

// Digits with at most one point inside them, as the store mostly holds
// ("210", "0.05"), read without QLocale, which the countdowns ask every
// second. Fifteen digits fit a double exactly, so the one division is
// rounded as QLocale rounds; anything else is left to it.
std::optional<double> plainDecimal(QStringView s) {
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (s.isEmpty() || s.size() > 15 || s.front() == u'.' || s.back() == u'.') return std::nullopt;
    qint64 digits = 0;
    int decimals = -1;
    for (const QChar c : s) {
        if (c == u'.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < u'0' || c > u'9') return std::nullopt;
        digits = digits * 10 + (c.unicode() - u'0');
        if (decimals >= 0) ++decimals;
    }
    return decimals > 0 ? double(digits) / kTens[decimals] : double(digits);
}
}  // namespace

std::optional<double> numberFrom(const QString &text) {
    if (const auto plain = plainDecimal(text)) return plain;
    bool ok = false;
    const double v = plainNumbers().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

double numberOr(const QString &text, double fallback) { return numberFrom(text).value_or(fallback); }

qint64 wholeNumber(double v) {
    constexpr double kLimit = 9e15;
    if (!(std::fabs(v) < kLimit)) return v > 0 ? qint64(kLimit) : v < 0 ? -qint64(kLimit) : 0;
    // Adding 2^52 leaves no bits for a fraction, so the sum is rounded as the
    // FPU rounds, to even. By hand: nearbyint faults 64 kB of libm in for it.
    constexpr double kNoFraction = 4503599627370496.0;
    const double a = std::fabs(v);
    const double r = a < kNoFraction ? (a + kNoFraction) - kNoFraction : a;
    return v < 0 ? -qint64(r) : qint64(r);
}

double leadingNumber(const QString &text) {
    const QByteArray s = text.toLatin1();
    qsizetype i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const qsizetype start = i;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool any = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        any = digits() || any;
    }
    if (!any) return 0;
    qsizetype end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits()) end = i;
    }
    // Not strtod: the C library's decimal point follows the user's locale.
    const double v = plainNumbers().toDouble(QLatin1String(s.mid(start, end - start)));
    return std::isfinite(v) ? v : 0;
}

namespace {

// A key the file lacks takes its default; one that is there but empty stays
// empty, as the program has always read it.
QString read(const SettingsStore &store, const StoreKey &key) {
    return store.contains(key.key()) ? store.read(key.key()) : key.defaultValue();
}
int integer(const SettingsStore &store, const StoreKey &key) { return key.integerOr(read(store, key)); }

}  // namespace

LiveSettings createLiveSettings(const SettingsStore &store) {
    LiveSettings live;
    live.selectTransmit(integer(store, keys::method));
    live.checkPort(integer(store, keys::comm));
    for (int n = 1; n < int(live.devices.size()); ++n) live.devices[n] = store.portDevice(n);
    const double rate = leadingNumber(read(store, keys::baudrate));
    for (size_t i = 0; i < LiveSettings::kBaudRates.size(); ++i)
        if (rate == LiveSettings::kBaudRates[i]) live.checkBaud(int(i));
    loadSettings(live, store);
    return live;
}

void loadSettings(LiveSettings &live, const SettingsStore &store) {
    // The fields kept as the text the store holds.
    static const std::pair<const StoreKey &, QString LiveSettings::*> texts[] = {
        {keys::baudrate, &LiveSettings::baudRate},
        {keys::callout, &LiveSettings::callOut},
        {keys::pagesecs, &LiveSettings::pageSeconds},
        {keys::grace, &LiveSettings::graceMinutes},
        {keys::number, &LiveSettings::number},
        {keys::transnum, &LiveSettings::transmitNumber},
        {keys::hangup, &LiveSettings::phoneHangup},
        {keys::onevent, &LiveSettings::onEvent},
        {keys::init, &LiveSettings::modemInit},
        {keys::ignore, &LiveSettings::ignoreNumbers},
        {keys::only, &LiveSettings::onlyNumbers},
        {keys::push, &LiveSettings::push},
        {keys::pushevents, &LiveSettings::pushEvents},
        {keys::region, &LiveSettings::region},
        {keys::phonebook, &LiveSettings::phoneBook},
        {keys::mqtt, &LiveSettings::mqtt},
        {keys::mqttca, &LiveSettings::mqttCa},
        {keys::mqttuser, &LiveSettings::mqttUser},
        {keys::mqttpassword, &LiveSettings::mqttPassword},
        {keys::mqttprefix, &LiveSettings::mqttPrefix},
        {keys::mqttname, &LiveSettings::mqttName},
        {keys::mqttdiscovery, &LiveSettings::mqttDiscovery},
        {keys::sip, &LiveSettings::sip},
        {keys::sipuser, &LiveSettings::sipUser},
        {keys::sippassword, &LiveSettings::sipPassword},
        {keys::sipregistrar, &LiveSettings::sipRegistrar},
        {keys::siptransport, &LiveSettings::sipTransport},
        {keys::sipport, &LiveSettings::sipPort},
        {keys::sippeers, &LiveSettings::sipPeers},
        {keys::sipdecline, &LiveSettings::sipDecline},
        {keys::sipkeepalive, &LiveSettings::sipKeepAlive},
        {keys::sipca, &LiveSettings::sipCa},
        {keys::sipdial, &LiveSettings::sipDial},
        {keys::callmonitor, &LiveSettings::callMonitor},
        {keys::callmonitornumbers, &LiveSettings::callMonitorNumbers},
        {keys::ncid, &LiveSettings::ncid},
        {keys::ncidlines, &LiveSettings::ncidLines},
        {keys::ncidserver, &LiveSettings::ncidServer},
        {keys::answeredignore, &LiveSettings::answeredIgnore},
        {keys::pageline, &LiveSettings::pageLine},
        {keys::fallbackline, &LiveSettings::fallbackLine},
        {keys::cellular, &LiveSettings::cellular},
        {keys::simpin, &LiveSettings::simPin},
        {keys::smsnumber, &LiveSettings::smsNumber},
        {keys::smstemplate, &LiveSettings::smsTemplate},
        {keys::smsparts, &LiveSettings::smsParts},
    };
    for (const auto &[key, member] : texts) live.*member = read(store, key);
    live.port = integer(store, keys::comm);
    live.setPound(integer(store, keys::pound));
    live.setPhone(integer(store, keys::phone));
    live.callerId = integer(store, keys::callerid);
    live.probe = integer(store, keys::probe);
    live.notify = integer(store, keys::notify);
    live.autostart = integer(store, keys::autostart);
    live.closeToTray = integer(store, keys::closetotray);
    live.mqttCommands = integer(store, keys::mqttcommands);
    live.skipAnswered = integer(store, keys::skipanswered);
}

bool saveSettings(const LiveSettings &live, SettingsStore &store) {
    const std::pair<const StoreKey &, QString> values[] = {
        {keys::baudrate, live.baudRate},
        {keys::comm, QString::number(live.port)},
        {keys::callout, live.callOut},
        {keys::pagesecs, live.pageSeconds},
        {keys::grace, live.graceMinutes},
        {keys::number, live.number},
        {keys::method, QString::number(live.transmitIndex)},
        {keys::pound, QString::number(live.pound)},
        {keys::phone, QString::number(live.phone)},
        {keys::transnum, live.transmitNumber},
        {keys::hangup, live.phoneHangup},
    };
    for (const auto &[key, value] : values) store.write(key.key(), value);
    // Keys added since the first-run set are written only once they leave
    // their defaults, so a store that never had them stays as it was.
    const std::pair<const StoreKey &, QString> added[] = {
        {keys::onevent, live.onEvent},
        {keys::init, live.modemInit},
        {keys::callerid, QString::number(live.callerId)},
        {keys::probe, QString::number(live.probe)},
        {keys::ignore, live.ignoreNumbers},
        {keys::only, live.onlyNumbers},
        {keys::region, live.region},
        {keys::phonebook, live.phoneBook},
        {keys::notify, QString::number(live.notify)},
        {keys::autostart, QString::number(live.autostart)},
        {keys::closetotray, QString::number(live.closeToTray)},
        {keys::push, live.push},
        {keys::pushevents, live.pushEvents},
        {keys::mqtt, live.mqtt},
        {keys::mqttca, live.mqttCa},
        {keys::mqttuser, live.mqttUser},
        {keys::mqttpassword, live.mqttPassword},
        {keys::mqttprefix, live.mqttPrefix},
        {keys::mqttname, live.mqttName},
        {keys::mqttdiscovery, live.mqttDiscovery},
        {keys::mqttcommands, QString::number(live.mqttCommands)},
        {keys::sip, live.sip},
        {keys::sipuser, live.sipUser},
        {keys::sippassword, live.sipPassword},
        {keys::sipregistrar, live.sipRegistrar},
        {keys::siptransport, live.sipTransport},
        {keys::sipport, live.sipPort},
        {keys::sippeers, live.sipPeers},
        {keys::sipdecline, live.sipDecline},
        {keys::sipkeepalive, live.sipKeepAlive},
        {keys::sipca, live.sipCa},
        {keys::sipdial, live.sipDial},
        {keys::callmonitor, live.callMonitor},
        {keys::callmonitornumbers, live.callMonitorNumbers},
        {keys::ncid, live.ncid},
        {keys::ncidlines, live.ncidLines},
        {keys::ncidserver, live.ncidServer},
        {keys::skipanswered, QString::number(live.skipAnswered)},
        {keys::answeredignore, live.answeredIgnore},
        {keys::pageline, live.pageLine},
        {keys::fallbackline, live.fallbackLine},
        {keys::cellular, live.cellular},
        {keys::simpin, live.simPin},
        {keys::smsnumber, live.smsNumber},
        {keys::smstemplate, live.smsTemplate},
        {keys::smsparts, live.smsParts},
    };
    for (const auto &[key, value] : added)
        if (store.contains(key.key()) || value != key.defaultValue()) store.write(key.key(), value);
    return store.commit();
}

const LiveSettings &LiveSettingsHolder::get() {
    if (!live_) live_ = createLiveSettings(store_);
    return *live_;
}

void LiveSettingsHolder::edit(const std::function<void(LiveSettings &)> &change) {
    (void)get();
    (void)settings();
    change(*live_);
    settings_->takeEdits(*live_);
}

void LiveSettingsHolder::discard() {
    live_.reset();
    settings_.reset();
}

const CycleSettings &LiveSettingsHolder::settings() {
    if (!settings_) settings_ = CycleSettings::fromStore(store_);
    return *settings_;
}

}  // namespace klaxor
