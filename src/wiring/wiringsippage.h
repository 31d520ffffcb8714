#pragma once
// Paging over SIP as the program runs it: the SIP page line made, opened
// and kept while "pageline" or "fallbackline" is "sip", and closed when
// neither is. The wiring gives it to the engine as the one it chose.

#include "lines/sip/sippageline.h"

#include <QObject>
#include <memory>

namespace klaxor {

class Clock;
class SettingsStore;

class SipPaging : public QObject {
    Q_OBJECT
public:
    SipPaging(Clock &clock, SettingsStore &store, QObject *parent = nullptr);
    ~SipPaging() override;

    // From the store: makes, opens again or closes the line; one whose
    // settings have not changed goes on as it is. True when line() changed.
    bool load();
    void stop();
    // The line pages go out on over SIP; null while neither key says "sip".
    // Once made it lives as long as this: a line given up is closed, never
    // freed under whoever held it.
    SipPageLine *line() const { return active_ ? line_.get() : nullptr; }

signals:
    // A log line: the line could not be opened, and why.
    void told(const klaxor::Phrase &label);

private:
    Clock &clock_;
    SettingsStore &store_;
    std::unique_ptr<SipPageLine> line_;
    SipPageLine::Config config_;
    bool active_ = false;
};

}  // namespace klaxor
