#include "lines/network/networksource.h"

#include "core/clock.h"

namespace klaxor {

NetworkSource::NetworkSource(Clock &clock, LineLink::Maker maker, qsizetype maxLine, Said lostText, Said backText,
                             QObject *parent)
    : CallSource(parent), clock_(clock), link_(clock, std::move(maker), maxLine, this), lostText_(lostText),
      backText_(backText) {
    connect(&link_, &LineLink::overlong, this,
            [this](const QByteArray &start) { sayNotACall(QString::fromUtf8(start) + QStringLiteral("...")); });
    connect(&link_, &LineLink::opened, this, &NetworkSource::followHealth);
    connect(&link_, &LineLink::lost, this, [this](NetProblem problem, const QString &why) {
        why_ = reasonOf(problem, why);
        emit told(logLabel(lostText_, said(lostText_).arg(why_)), kind() + QStringLiteral("-lost"));
        emit lost(problem, why);
        followHealth();
    });
    connect(&link_, &LineLink::back, this, [this] {
        emit told(logLabel(backText_, said(backText_).arg(at_)), kind() + QStringLiteral("-back"));
        emit back();
    });
}

void NetworkSource::start(const QString &host, quint16 port) {
    forgetCalls();
    at_ = hostPort(host, port);
    why_.clear();
    link_.start(host, port);
    followHealth();
}

void NetworkSource::stop() {
    link_.stop();
    forgetCalls();
    followHealth();
}

CallSource::Health NetworkSource::health() const {
    switch (link_.health()) {
    case LineLink::Health::Off: return Health::Off;
    case LineLink::Health::Connecting: return Health::Starting;
    case LineLink::Health::Up: return Health::Up;
    case LineLink::Health::Lost: return Health::Down;
    }
    return Health::Off;
}

Phrase NetworkSource::why() const { return health() == Health::Down ? why_ : Phrase(); }

void NetworkSource::followHealth() {
    const Health now = health();
    if (now == told_) return;
    told_ = now;
    emit healthChanged(now);
}

QString NetworkSource::hostPort(const QString &host, quint16 port) {
    return (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') +
           QString::number(port);
}

Phrase NetworkSource::reasonOf(NetProblem problem, const QString &why) {
    switch (problem) {
    case NetProblem::Refused: return said(Said::NetRefused);
    case NetProblem::Closed: return said(Said::NetClosed);
    case NetProblem::TimedOut: return said(Said::NetNoAnswer);
    case NetProblem::HostNotFound: return said(Said::NetHostNotFound);
    case NetProblem::None:
    case NetProblem::Other: break;
    }
    return Phrase(why);
}

void NetworkSource::began(const NetworkCall &call) {
    emit callHeard(call);
    emit callBegan(call.id);
    emit callerKnown(call.id, call.caller());
}

void NetworkSource::sayNotACall(const QString &line) {
    const qint64 now = clock_.elapsedMs();
    if (notACallSaidMs_ >= 0 && now - notACallSaidMs_ < kNotACallEveryMs) return;
    notACallSaidMs_ = now;
    // What a peer sent reaches the log without its control characters.
    const QString text = CallerId::cleanText(line.toUtf8(), 80);
    emit strayLine(text);
    emit told(logLabel(Said::NotACall, said(Said::NotACall).arg(text)), {});
}

}  // namespace klaxor
