#include "sequence.h"

#include "modem/dialogue.h"

namespace klaxor {

Sequence::Sequence(ModemDialogue &dialogue, QList<Step> steps, std::function<void()> finished,
                   std::function<void(const QString &)> failed)
    : dialogue_(dialogue), steps_(std::move(steps)), finished_(std::move(finished)), failed_(std::move(failed)) {}

Sequence::~Sequence() { dialogue_.cancel(); }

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
    // The owner may drop this sequence from inside its callback.
    auto finished = finished_;
    finished();
}

void Sequence::fail(const QString &reason) {
    auto failed = failed_;
    failed(reason);
}

}  // namespace klaxor
