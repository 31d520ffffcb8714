#include "traystate.h"

#include <utility>

#include "core/version.h"
#include "engine/engine.h"
#include "lines/callsource.h"
#include "lines/modem/cellularline.h"

namespace klaxor {

TrayState::TrayState(Clock &clock, Engine &engine, QObject *parent) : QObject(parent), clock_(clock), engine_(engine) {
    connect(&engine_, &Engine::happened, this, &TrayState::heard);
    connect(&engine_, &Engine::statusChanged, this, &TrayState::refreshLater);
    connect(&engine_, &Engine::listeningChanged, this, &TrayState::refreshLater);
    connect(&engine_, &Engine::linesChanged, this, &TrayState::refreshLater);
    connect(&engine_, &Engine::suspendedChanged, this, &TrayState::refreshLater);
    connect(&engine_, &Engine::phaseChanged, this, &TrayState::refreshLater);
    // A warning stays in the tooltip while the program runs, said once.
    connect(&engine_, &Engine::warned, this, [this](const QString &text) {
        if (warnings_.contains(text)) return;
        warnings_.append(text);
        refreshLater();
    });
    refresh();
}

void TrayState::watch(const CellularLine *line) {
    const auto take = [this, line] { setLineHealth(line->healthText().shown()); };
    connect(line, &CellularLine::healthChanged, this, take);
    take();
}

QString TrayState::healthLine(const CallSource &source) {
    const QString kind = source.kind();
    const QString name = kind == u"sip"           ? tr("SIP line")
                         : kind == u"callmonitor" ? tr("Call monitor")
                         : kind == u"ncid"        ? tr("NCID server")
                         : kind == u"modem"       ? tr("Modem")
                                                  : kind;
    // A line with a name of its own (the modem's port) is named; the
    // others say why, as their name says little.
    const QString why = source.name().isEmpty() ? source.why().shown() : source.name().shown();
    switch (source.health()) {
    case CallSource::Health::Off: return {};
    case CallSource::Health::Starting: return tr("%1: starting").arg(name);
    case CallSource::Health::Up: return tr("%1: taking calls").arg(name);
    case CallSource::Health::Down:
    case CallSource::Health::Lost: return tr("%1 down: %2").arg(name, why);
    case CallSource::Health::Silent: return tr("%1 silent: %2").arg(name, why);
    }
    return {};
}

QString TrayState::pictureName(Picture picture) {
    switch (picture) {
    case Picture::Listening: return tr("Listening");
    case Picture::CountingDown: return tr("Counting down");
    case Picture::Paging: return tr("Paging");
    case Picture::Grace: return tr("Grace");
    case Picture::NotListening: break;
    }
    return tr("Not listening");
}

void TrayState::refreshLater() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &TrayState::refresh, Qt::QueuedConnection);
}

void TrayState::refresh() {
    refreshPending_ = false;
    const Engine::Phase phase = engine_.phase();
    const qint64 left = engine_.secondsLeft();
    Picture picture = Picture::Listening;
    QString line;
    switch (phase) {
    case Engine::Phase::Waiting:
        line = engine_.pagesNobody() ? Engine::noPagerNumberText().shown() : tr("Listening");
        break;
    case Engine::Phase::CountingDown:
        picture = Picture::CountingDown;
        line = tr("Counting down: paging in %1 seconds", nullptr, int(left)).arg(left);
        break;
    case Engine::Phase::Paging:
        picture = Picture::Paging;
        line = tr("Paging");
        break;
    case Engine::Phase::Grace:
        picture = Picture::Grace;
        line = tr("Grace: %1 seconds left", nullptr, int(left)).arg(left);
        break;
    }
    QStringList lines{productTitle()};
    // No line that hears is the news, whatever the cycle is doing.
    const bool listening = engine_.isListening();
    if (!listening) {
        picture = Picture::NotListening;
        lines.append(tr("Not listening: %1").arg(engine_.deafName()));
        if (phase != Engine::Phase::Waiting) lines.append(line);
    } else {
        lines.append(line);
    }
    if (engine_.isSuspended()) lines.append(tr("Suspended"));
    if (!lineHealth_.isEmpty()) lines.append(lineHealth_);
    const QList<CallSource *> sources = engine_.lines();
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const CallSource &source = *sources.at(i);
        // The line not listening names is said; the modem is said while it
        // is down beside other lines.
        if (&source == engine_.deafLine() || (i == 0 && CallSource::hears(source.health()))) continue;
        if (const QString health = healthLine(source); !health.isEmpty()) lines.append(health);
    }
    if (!note_.isEmpty()) lines.append(note_);
    lines.append(warnings_);
    const QString toolTip = lines.join(QLatin1Char('\n'));

    if (callPending_) {
        callPending_ = false;
        // The caller when caller ID named one, else how long until the page.
        QString text = callerText_;
        if (text.isEmpty() && phase == Engine::Phase::CountingDown)
            text = tr("Paging in %1 seconds.", nullptr, int(left)).arg(left);
        request(Notice::Call, tr("Call received"), text);
    }
    if (picture == picture_ && engine_.isSuspended() == suspended_ && toolTip == toolTip_) return;
    picture_ = picture;
    suspended_ = engine_.isSuspended();
    toolTip_ = toolTip;
    emit changed();
}

void TrayState::heard(const Event &event) {
    refreshLater();
    if (event.word == u"call") {
        // Each ring of a call is an event; only the first starts the countdown.
        if (engine_.phase() != Engine::Phase::CountingDown) announced_ = false;
    } else if (event.word == u"incoming") {
        // Once the countdown's first second is shown, for its seconds left.
        callPending_ = true;
        announced_ = true;
        callerText_ = callerText(event);
    } else if (event.word == u"caller") {
        // A report after the call was announced: its notice is put right.
        if (announced_) request(Notice::Caller, tr("Call received"), callerText(event));
    } else if (event.word == u"paged") {
        request(Notice::Paged, tr("Page sent"), event.shownText());
    } else if (event.word == u"gave-up") {
        request(Notice::GaveUp, tr("Page failed"),
                engine_.status() + QLatin1Char('\n') +
                    tr("Gave up after %1 attempts.", nullptr, event.attempt).arg(event.attempt));
    } else if (event.word == u"modem-lost" || event.word == u"modem-silent") {
        request(Notice::ModemLost, tr("Not listening"), event.shownText());
    } else if (event.word == u"modem-back" && std::exchange(lostNoticed_, false)) {
        // The critical notice must not stay on screen after the line is back.
        request(Notice::ModemBack, tr("Klaxor is listening again"), event.shownText());
    }
}

QString TrayState::callerText(const Event &event) {
    QStringList who;
    for (const QString &part : {event.shown.isEmpty() ? event.caller : event.shown, event.name})
        if (!part.isEmpty()) who.append(part);
    return who.join(QLatin1Char(' '));
}

void TrayState::request(Notice kind, const QString &title, const QString &text) {
    if (notifying_ && !notifying_()) return;
    const size_t k = size_t(kind);
    const qint64 now = clock_.elapsedMs();
    // One of a kind at most in the gap; a later one is dropped, not held.
    if (noticed_[k] && now - lastNotice_[k] < kNoticeGapMs) return;
    noticed_[k] = true;
    lastNotice_[k] = now;
    if (kind == Notice::ModemLost) lostNoticed_ = true;
    emit notify(kind, title, text);
}

}  // namespace klaxor
