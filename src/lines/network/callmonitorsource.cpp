#include "lines/network/callmonitorsource.h"

#include <QRegularExpression>

namespace klaxor {

namespace {

// A number's digits without a leading "+" or trunk zeros: the box writes
// its own numbers as they are dialled locally ("0301234567", "1234567"),
// the user may write them internationally.
QString digitsOf(const QString &number) {
    QString digits;
    for (QChar c : number)
        if (c.isDigit()) digits += c;
    while (digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
    return digits;
}

}  // namespace

CallMonitorSource::CallMonitorSource(Clock &clock, LineLink::Maker maker, QObject *parent)
    : NetworkSource(clock, std::move(maker), CallMonitorLine::kMaxLine, Said::CallMonitorLost, Said::CallMonitorBack,
                    parent) {
    connect(&link_, &LineLink::lineReceived, this, &CallMonitorSource::heard);
    // The box counts its calls per connection: a new one knows none of the old.
    connect(&link_, &LineLink::opened, this, [this] {
        const QHash<int, QString> open = std::exchange(calls_, {});
        for (const QString &id : open) emit callEnded(id);
    });
    setAnsweredIgnore(QStringLiteral("40-44"));
}

void CallMonitorSource::setWatchedNumbers(const QStringList &numbers) {
    watched_.clear();
    for (const QString &n : numbers)
        if (const QString d = digitsOf(n); !d.isEmpty()) watched_ << d;
}

void CallMonitorSource::setAnsweredIgnore(const QString &extensions) {
    ignored_.clear();
    static const QRegularExpression item(QStringLiteral("^\\s*(\\d{1,4})\\s*(?:-\\s*(\\d{1,4})\\s*)?$"));
    for (const QString &part : extensions.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto m = item.match(part);
        if (!m.hasMatch()) continue;
        const int from = m.captured(1).toInt();
        const int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
        ignored_.append({std::min(from, to), std::max(from, to)});
    }
}

// Equal digits, or one number the other's end (the box may leave out the
// area code the user writes): at least six digits of it.
bool CallMonitorSource::watches(const QString &called) const {
    if (watched_.isEmpty()) return true;
    const QString d = digitsOf(called);
    if (d.isEmpty()) return false;
    for (const QString &w : watched_) {
        if (w == d) return true;
        const QString &shorter = w.size() < d.size() ? w : d;
        const QString &longer = w.size() < d.size() ? d : w;
        if (shorter.size() >= 6 && longer.endsWith(shorter)) return true;
    }
    return false;
}

bool CallMonitorSource::answeredBy(const QString &extension) const {
    bool ok = false;
    const int n = extension.toInt(&ok);
    if (!ok) return true;
    for (const auto &[from, to] : ignored_)
        if (n >= from && n <= to) return false;
    return true;
}

void CallMonitorSource::heard(const QByteArray &raw) {
    QByteArrayView line(raw);
    while (line.endsWith('\r')) line.chop(1);
    if (line.trimmed().isEmpty()) return;
    const CallMonitorEvent e = CallMonitorLine::parse(line);
    switch (e.kind) {
    case CallMonitorEvent::Kind::Ring: {
        if (!watches(e.called)) return;
        // A RING on a slot still open: the box gave it to a new call.
        if (const QString old = calls_.take(e.id); !old.isEmpty()) emit callEnded(old);
        if (calls_.size() >= kMostCalls) return;
        NetworkCall call;
        call.id = QString::number(++lastId_);
        call.number = e.caller;
        call.withheld = e.caller.isEmpty();
        call.called = e.called;
        call.line = e.line;
        call.when = e.when;
        calls_.insert(e.id, call.id);
        began(call);
        return;
    }
    case CallMonitorEvent::Kind::Call:
        // Going out: none of Klaxor's, and the slot's later lines neither.
        if (const QString old = calls_.take(e.id); !old.isEmpty()) emit callEnded(old);
        return;
    case CallMonitorEvent::Kind::Connect:
        if (calls_.contains(e.id) && answeredBy(e.extension)) emit answeredElsewhere(calls_.value(e.id), e.extension);
        return;
    case CallMonitorEvent::Kind::Disconnect:
        if (const QString id = calls_.take(e.id); !id.isEmpty()) emit callEnded(id);
        return;
    case CallMonitorEvent::Kind::Invalid: break;
    }
    sayNotACall(QString::fromLatin1(line.first(std::min<qsizetype>(line.size(), 64))) +
                (line.size() > 64 ? QStringLiteral("...") : QString()));
}

}  // namespace klaxor
