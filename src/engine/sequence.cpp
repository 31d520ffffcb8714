#include "sequence.h"

#include "core/logging.h"
#include "modem/dialogue.h"

namespace klaxor {

Sequence::Sequence(ModemDialogue &dialogue, QString name, QList<Step> steps, std::function<void()> finished,
                   std::function<void(const QString &)> failed)
    : dialogue_(dialogue), name_(std::move(name)), steps_(std::move(steps)), finished_(std::move(finished)),
      failed_(std::move(failed)) {}

Sequence::~Sequence() {
    if (running_) qCDebug(lcEngine, "%s cancelled", qUtf8Printable(name_));
    dialogue_.cancel();
}

void Sequence::start() {
    qCDebug(lcEngine, "%s begun", qUtf8Printable(name_));
    running_ = true;
    run(0);
}

void Sequence::run(qsizetype index) {
    for (; index < steps_.size(); ++index) {
        // A copy: the step may add steps, which can move the list.
        const Step step = steps_[index];
        const Wait w = step();
        const bool goesOn = w.errorGoesOn;
        const auto resume = [this, index, goesOn](const Outcome &o) {
            lastOk_ = o.ok;
            if (o.ok || (goesOn && o.reason == QLatin1String("ERROR")))
                run(index + 1);
            else
                fail(o.reason);
        };
        switch (w.kind) {
        case Wait::None: continue;
        case Wait::Fail: return fail(w.reason);
        case Wait::Ok: return dialogue_.awaitOk(resume);
        case Wait::OkLine: return dialogue_.awaitOkLine(resume);
        case Wait::Pause: return dialogue_.pause(w.seconds, resume);
        }
    }
    qCDebug(lcEngine, "%s ended", qUtf8Printable(name_));
    running_ = false;
    // The owner may drop this sequence from inside its callback.
    auto finished = finished_;
    finished();
}

void Sequence::fail(const QString &reason) {
    qCDebug(lcEngine, "%s failed: %s", qUtf8Printable(name_), qUtf8Printable(reason));
    running_ = false;
    auto failed = failed_;
    failed(reason);
}

}  // namespace klaxor
