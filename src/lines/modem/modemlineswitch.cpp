/*
 * Lets two modem scripts stand as one page line: start() picks the one that fits and keeps it in
 * on_, and a page's progress, result and freed() are passed on from that one alone.
 */
#include "modemlineswitch.h"

namespace klaxor {

ModemLineSwitch::ModemLineSwitch(PageLine &landline, PageLine &cellular, std::function<bool()> isCellular,
                                 QObject *parent)
    : PageLine(parent), landline_(landline), cellular_(cellular), isCellular_(std::move(isCellular)), on_(&landline) {
    for (PageLine *line : {&landline_, &cellular_}) {
        // Only the line the order went to speaks for it.
        connect(line, &PageLine::stepped, this, [this, line](Step s) {
            if (line == on_) emit stepped(s);
        });
        connect(line, &PageLine::finished, this, [this, line](const PageResult &r) {
            if (line == on_) emit finished(r);
        });
        connect(line, &PageLine::freed, this, [this, line] {
            if (line == on_) emit freed();
        });
        connect(line, &PageLine::told, this, &PageLine::told);
        connect(line, &PageLine::readinessChanged, this, [this] { emit readinessChanged(readiness()); });
    }
}

Phrase ModemLineSwitch::refusal() const {
    // A line being brought back gives its reason first, even if the order would go to the other.
    for (const PageLine *line : {&landline_, &cellular_})
        if (line->readiness() == Readiness::NotYet) return line->refusal();
    return current().refusal();
}

PageLine::Readiness ModemLineSwitch::readiness() const {
    const bool notYet = landline_.readiness() == Readiness::NotYet || cellular_.readiness() == Readiness::NotYet;
    return notYet ? Readiness::NotYet : Readiness::Ready;
}

void ModemLineSwitch::start(const PageOrder &order) {
    // Asked once for each order, so a later change in isCellular_() cannot send release() to a
    // line that is not dialling.
    on_ = &current();
    on_->setMessageMaker([this, order] { return messageFor(order); });
    on_->start(order);
}

}  // namespace klaxor
