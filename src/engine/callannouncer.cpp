#include "callannouncer.h"

#include "core/said.h"
#include "engine/engine.h"

namespace klaxor {

using namespace Qt::StringLiterals;

CallAnnouncer::CallAnnouncer(Clock &clock, Engine &engine, QObject *parent)
    : QObject(parent), engine_(engine), waitTimer_(clock.createTimer(this)) {
    waitTimer_->setSingleShot(true);
    connect(waitTimer_, &Timer::timeout, this, [this] { announce({}, {}); });
    connect(&engine_, &Engine::callBegan, this, [this] {
        pending_ = true;
        caller_.clear();
        name_.clear();
        waitTimer_->start(kWaitMs);
    });
    connect(&engine_, &Engine::happened, this, &CallAnnouncer::heard);
    // Once every listener has had the "caller" event, and from inside the
    // caller's own step, so it comes before whatever the caller leads to
    // ("not-paged").
    connect(&engine_, &Engine::callerIdentified, this, [this] { announce(caller_, name_); });
}

void CallAnnouncer::heard(const Event &event) {
    if (!pending_) return;
    if (event.word == u"caller") {
        caller_ = event.shown.isEmpty() ? event.caller : event.shown;
        name_ = event.name;
        return;
    }
    // A report with nothing but a message, and no ring: no call to announce.
    if (event.word == u"not-a-call") {
        pending_ = false;
        waitTimer_->stop();
    }
}

void CallAnnouncer::announce(const QString &caller, const QString &name) {
    if (!pending_) return;
    pending_ = false;
    waitTimer_->stop();
    if (engine_.shutDownAsked()) return;
    const Phrase label = said(Said::CallRecieved);
    QStringList who{label.source()};
    QStringList shown{label.shown()};
    for (const QString &part : {caller, name})
        if (!part.isEmpty()) {
            who.append(part);
            shown.append(part);
        }
    // The engine adds the caller and name fields, as to every later event.
    Event event{u"incoming"_s, {}, who.join(QLatin1Char(' '))};
    // In the user's language for those who read it (a push's body).
    if (shown != who) event.translated = shown.join(QLatin1Char(' '));
    engine_.tell(event);
}

}  // namespace klaxor
