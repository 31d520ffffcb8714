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
    }
}

void ModemLineSwitch::start(const PageOrder &order) {
    on_ = &current();
    on_->setMessageMaker([this, order] { return messageFor(order); });
    on_->start(order);
}

}  // namespace klaxor
