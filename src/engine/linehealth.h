#pragma once
// The call sources as the status reads them: the health each last told,
// and what follows from all of them together. Klaxor listens while any line
// that is set hears (or none is set); only when none hears does the status
// say "Not listening", naming the first line that is down.

#include "core/said.h"
#include "lines/callsource.h"

#include <QList>

namespace klaxor {

class LineHealth {
public:
    // In the order they were added: the first is the modem, whose texts
    // are status texts of their own.
    void add(CallSource *source) { lines_.append({source, source->health()}); }
    void remove(const CallSource *source);
    // Takes the health the source tells now; false when it is not one of these.
    bool update(const CallSource *source);
    QList<CallSource *> sources() const;

    // Set: started and not stopped (a line whose key is empty is Off).
    static bool isSet(CallSource::Health health) { return health != CallSource::Health::Off; }
    // A line that is set hears, or none is set.
    bool listening() const;
    // While not listening: the status. The modem's own texts while it is
    // the only line set; beside others, "Not listening: LINE: why" of the
    // first of them (a Klaxor without a modem leaves its port set as it was).
    Phrase deafText() const;
    // While not listening: the line the window's title names.
    Phrase deafName() const;
    // The line those name; null while listening.
    const CallSource *deafLine() const;
    // The line as a user knows it: its own name, else its kind's.
    static Phrase nameOf(const CallSource &source);

private:
    struct Line {
        CallSource *source;
        CallSource::Health health;
    };
    const Line *firstDeaf() const;
    QList<Line> lines_;
};

}  // namespace klaxor
