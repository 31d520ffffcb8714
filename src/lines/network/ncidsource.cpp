#include "lines/network/ncidsource.h"

#include "core/clock.h"

namespace klaxor {

namespace {

constexpr int kMostLines = 32;

bool absentNumber(const QString &n) { return n.isEmpty() || n == u"-" || n == u"NO-NUMBER"; }
bool outOfAreaNumber(const QString &n) { return n == u"OUT-OF-AREA" || n == u"O"; }
bool withheldNumber(const QString &n) { return n == u"PRIVATE" || n == u"ANONYMOUS" || n == u"P"; }
bool absentName(const QString &n) { return n.isEmpty() || n == u"-" || n == u"NO NAME"; }

}  // namespace

NcidSource::NcidSource(Clock &clock, LineLink::Maker maker, QObject *parent)
    : NetworkSource(clock, std::move(maker), NcidLineParser::kMaxLine, Said::NcidLost, Said::NcidBack, parent) {
    connect(&link_, &LineLink::lineReceived, this, &NcidSource::heard);
    // A new connection starts with the start-up again; the server's calls
    // of the old one are no longer followed.
    connect(&link_, &LineLink::opened, this, [this] {
        phase_ = Phase::Greeting;
        const QHash<QString, QString> open = std::exchange(calls_, {});
        for (const QString &id : open) emit callEnded(id);
    });
}

void NcidSource::setLines(const QStringList &lines) {
    lines_.clear();
    for (const QString &l : lines)
        if (!l.trimmed().isEmpty()) lines_ << l.trimmed();
}

bool NcidSource::takes(const QString &line) const {
    if (lines_.isEmpty()) return true;
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const QString &l) { return l.compare(line, Qt::CaseInsensitive) == 0; });
}

NetworkCall NcidSource::callOf(const NcidLine &line, const QDateTime &now) {
    NetworkCall call;
    const QString number = line.field("NMBR").trimmed();
    const QString name = line.field("NAME").trimmed();
    call.withheld = withheldNumber(number);
    call.outOfArea = outOfAreaNumber(number);
    if (!absentNumber(number) && !call.withheld && !call.outOfArea) call.number = number;
    if (!absentName(name)) call.name = name;
    call.line = line.field("LINE").trimmed();
    if (call.line == u"-") call.line.clear();
    const QString date = line.field("DATE");
    const QTime time = QTime::fromString(line.field("TIME"), QStringLiteral("HHmm"));
    if (date.size() == 8 && time.isValid()) {
        QList<QDateTime> candidates;
        for (const char *format : {"MMddyyyy", "ddMMyyyy"}) {
            const QDate d = QDate::fromString(date, QLatin1String(format));
            if (d.isValid()) candidates << QDateTime(d, time);
        }
        for (const QDateTime &c : candidates)
            if (!call.when.isValid() || std::abs(c.secsTo(now)) < std::abs(call.when.secsTo(now))) call.when = c;
    }
    return call;
}

void NcidSource::heard(const QByteArray &raw) {
    if (QByteArrayView(raw).trimmed().isEmpty()) return;
    const NcidLine line = NcidLineParser::parse(raw);
    using K = NcidLine::Kind;
    switch (line.kind) {
    case K::Status:
        if (line.code == 200 && phase_ == Phase::Greeting) phase_ = Phase::StartUp;
        if (line.code == 300) phase_ = Phase::Live;
        return;
    case K::Log:
    case K::Option:
    case K::Message:
    case K::Other:
    case K::Waiting:
    case K::Hangup:
    case K::Blocked: return;
    case K::Call:
    case K::Phone: {
        if (!line.fields.contains(QStringLiteral("NMBR")) && !line.fields.contains(QStringLiteral("NAME"))) break;
        NetworkCall call = callOf(line, clock_.now());
        if (!takes(call.line)) return;
        // A new call on a line ends the one before on it.
        end(call.line);
        if (calls_.size() >= kMostLines) return;
        call.id = QString::number(++lastId_);
        calls_.insert(call.line, call.id);
        began(call);
        return;
    }
    case K::CallInfo: {
        const QString ring = line.field("RING");
        bool ok = false;
        const int count = ring.toInt(&ok);
        const QString on = line.field("LINE").trimmed();
        if (!ok || !calls_.contains(on)) return;
        // A count while it rings; 0 when the ringing stopped, -1 and -2
        // when it was hung up.
        if (count > 0)
            emit rang(calls_.value(on), count);
        else
            end(on);
        return;
    }
    case K::End: end(line.field("LINE").trimmed()); return;
    }
    sayNotACall(QString::fromUtf8(raw.left(64)));
}

void NcidSource::end(const QString &line) {
    const QString id = calls_.take(line);
    if (!id.isEmpty()) emit callEnded(id);
}

}  // namespace klaxor
