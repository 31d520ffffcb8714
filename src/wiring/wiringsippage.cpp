#include "wiring/wiringsippage.h"

#include "settings/keys.h"
#include "settings/linechoice.h"
#include "settings/store.h"

namespace klaxor {

SipPaging::SipPaging(Clock &clock, SettingsStore &store, QObject *parent)
    : QObject(parent), clock_(clock), store_(store) {}

SipPaging::~SipPaging() { stop(); }

bool SipPaging::load() {
    // Made while pages or their fallback go out over SIP.
    const LineChoice choice = LineChoice::fromStore(store_);
    const bool wanted = choice.pageLine == LineKind::Sip || choice.fallbackLine == LineKind::Sip;
    if (!wanted) {
        if (!active_) return false;
        stop();
        return true;
    }
    const SipPageLine::Config config = SipPageLine::configFrom(store_);
    if (active_ && config == config_) return false;
    const bool changed = !active_;
    if (!line_) line_ = std::make_unique<SipPageLine>(clock_);
    active_ = true;
    config_ = config;
    // With no account the line refuses every page, said as it is asked:
    // pages never slip onto the modem unasked.
    if (config_.stack.aor.isEmpty())
        line_->close();
    else if (!line_->open(config_))
        emit told(line_->refusal());
    return changed;
}

void SipPaging::stop() {
    active_ = false;
    config_ = {};
    if (line_) line_->close();
}

}  // namespace klaxor
