#pragma once
// The SIP line as a call source, for the program's whole run: it runs a
// SipLine while the store's keys set one, and hands on its calls, callers
// and health as every line does. Nothing of the plugin is loaded while the
// keys set no line.

#include "lines/callsource.h"
#include "lines/sip/sipline.h"

#include <optional>

namespace klaxor {

class Clock;
class SettingsStore;

class SipSource final : public CallSource {
    Q_OBJECT
public:
    explicit SipSource(Clock &clock, QObject *parent = nullptr);
    ~SipSource() override;

    // From the store: starts the line, starts it anew on changed keys, or
    // stops it when "sip" is empty; keys unchanged leave a running line as
    // it is (a line that did not start is tried again).
    void load(SettingsStore &store);
    // As load() does, with these settings; the interface's start() does
    // nothing here.
    using CallSource::start;
    void start(const SipLine::Config &config);
    void stop() override;

    QString kind() const override;
    Health health() const override;
    Phrase why() const override { return why_; }

    const SipLine &line() const { return line_; }
    // What the line answers a call with, for the caller as every line has it.
    static CallerId callerOf(const SipCaller &caller);

private:
    void lineHealth(SipLine::Health health, const QString &why);

    SipLine line_;
    std::optional<SipLine::Config> running_;  // as last started, when it started
    Health health_ = Health::Off;
    Phrase why_;
    Phrase lastSaid_;
};

}  // namespace klaxor
