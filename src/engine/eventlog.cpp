/*
 * Stamps each label as a log line and, where its event has a word, emits that event with the
 * current caller filled in. Between hold() and ready(), lines and warnings queue as closures;
 * ready() says its first line, then runs them in order. Events said without a label skip the
 * queue.
 */
#include "eventlog.h"

#include "engine/formats.h"

namespace klaxor {

EventLog::EventLog(Clock &clock, const QLocale &locale, QObject *parent)
    : QObject(parent), clock_(clock), locale_(locale) {}

void EventLog::say(const Phrase &label, Event event) {
    const QDateTime now = clock_.now();
    // The date box's form: one way of writing a date in the window.
    const QString date = mediumDate(locale_, now.date());
    const QString time = timeText(locale_, now.time());
    const QString line = label.shown() + date + QString(12, QLatin1Char(' ')) + time;
    // Until the ready state, "Klaxor installed" comes first: the rest waits.
    if (held_) {
        // The stamp is taken before queuing, so a held line keeps its own time; blank caller
        // fields are filled only when it runs.
        held_->append([this, line, label, date, time, event = std::move(event), now]() mutable {
            logAt(line, label, date, time, std::move(event), now);
        });
        return;
    }
    logAt(line, label, date, time, std::move(event), now);
}

void EventLog::warn(const Phrase &label) {
    say(label);
    const QString text = label.shown().trimmed();
    if (held_) {
        held_->append([this, text] { emit warned(text); });
        return;
    }
    emit warned(text);
}

void EventLog::ready(const Phrase &first, Event event) {
    // Emptying held_ first lets this line, and whatever listeners say during the replay, go
    // straight out instead of being queued.
    const auto held = std::exchange(held_, std::nullopt);
    say(first, std::move(event));
    if (held)
        for (const auto &line : *held) line();
}

void EventLog::setCaller(const QString &caller, const QString &shown, const QString &name) {
    caller_ = caller;
    shown_ = shown;
    name_ = name;
}

void EventLog::named(Event &event) const {
    // An event that brings its own caller, shown form or name keeps it.
    if (event.caller.isEmpty()) event.caller = caller_;
    if (event.shown.isEmpty()) event.shown = shown_;
    if (event.name.isEmpty()) event.name = name_;
}

void EventLog::logAt(const QString &line, const Phrase &label, const QString &date, const QString &time, Event event,
                     const QDateTime &now) {
    emit logged(line, label.shown().trimmed(), date, time, label.source().trimmed());
    if (event.word.isEmpty()) return;
    event.time = now;
    named(event);
    // An event with its own text keeps its translated field untouched too.
    if (event.text.isEmpty()) {
        event.text = label.source().trimmed();
        event.translated = label.shown().trimmed();
    }
    emit happened(event);
}

void EventLog::say(Event event) {
    event.time = clock_.now();
    named(event);
    emit happened(event);
}

}  // namespace klaxor
