#include "livesettings.h"

#include "store.h"

#include <QLocale>

#include <cmath>

namespace klaxor {

QString LiveSettings::transmitText() const {
    return transmitIndex >= 0 && transmitIndex < transmitEntries.size() ? transmitEntries.at(transmitIndex)
                                                                         : QString();
}

void LiveSettings::selectTransmit(int index) {
    transmitIndex = index >= 0 && index < transmitEntries.size() ? index : -1;
}

void LiveSettings::checkComPort(int i) {
    if (i < 1 || i > 4) return;
    comPort.fill(false);
    comPort[i] = true;
    selport = i;
}

void LiveSettings::checkBaud(int index) {
    if (index < 0 || index >= int(kBaudRates.size())) return;
    baud.fill(false);
    baud[index] = true;
    selbaud = QString::number(kBaudRates[index]);
}

void LiveSettings::setPound(int value) {
    chkpound = value ? 1 : 0;
    if (chkpound) chkphone = 0;
}

void LiveSettings::setPhone(int value) {
    chkphone = value ? 1 : 0;
    if (chkphone) chkpound = 0;
}

namespace {
QLocale plainNumbers() {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c;
}
}  // namespace

std::optional<double> numberFrom(const QString &text) {
    bool ok = false;
    const double v = plainNumbers().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

double numberOr(const QString &text, double fallback) { return numberFrom(text).value_or(fallback); }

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

// A 16-bit key that must hold a whole number in range, else its default.
int intKey(const SettingsStore &store, const char *key, int lo, int hi, int fallback) {
    bool ok = false;
    const int v = store.read(QLatin1String(key)).trimmed().toInt(&ok);
    return ok && v >= lo && v <= hi ? v : fallback;
}

}  // namespace

LiveSettings createLiveSettings(const SettingsStore &store) {
    LiveSettings live;
    live.selectTransmit(intKey(store, "method", -1, 2, 0));
    live.checkComPort(intKey(store, "comm", 1, 4, 1));
    const double rate = leadingNumber(store.read(QStringLiteral("baudrate")));
    for (size_t i = 0; i < LiveSettings::kBaudRates.size(); ++i)
        if (rate == LiveSettings::kBaudRates[i]) live.checkBaud(int(i));
    loadsettings(live, store);
    return live;
}

void loadsettings(LiveSettings &live, const SettingsStore &store) {
    live.selbaud = store.read(QStringLiteral("baudrate"));
    live.selport = intKey(store, "comm", 1, 4, 1);
    live.txtcallout = store.read(QStringLiteral("callout"));
    live.txtpage = store.read(QStringLiteral("pagesecs"));
    live.txtgrace = store.read(QStringLiteral("grace"));
    live.txtnumber = store.read(QStringLiteral("number"));
    live.setPound(intKey(store, "pound", 0, 1, 1));
    live.setPhone(intKey(store, "phone", 0, 1, 0));
    live.txtresp = store.read(QStringLiteral("transnum"));
    live.txtphhangup = store.read(QStringLiteral("hangup"));
}

void editsettings(const LiveSettings &live, SettingsStore &store) {
    store.write(QStringLiteral("baudrate"), live.selbaud);
    store.write(QStringLiteral("comm"), QString::number(live.selport));
    store.write(QStringLiteral("callout"), live.txtcallout);
    store.write(QStringLiteral("pagesecs"), live.txtpage);
    store.write(QStringLiteral("grace"), live.txtgrace);
    store.write(QStringLiteral("number"), live.txtnumber);
    store.write(QStringLiteral("method"), QString::number(live.transmitIndex));
    store.write(QStringLiteral("pound"), QString::number(live.chkpound));
    store.write(QStringLiteral("phone"), QString::number(live.chkphone));
    store.write(QStringLiteral("transnum"), live.txtresp);
    store.write(QStringLiteral("hangup"), live.txtphhangup);
}

LiveSettings &LiveSettingsHolder::get() {
    if (!live_) live_ = createLiveSettings(store_);
    return *live_;
}

}  // namespace klaxor
