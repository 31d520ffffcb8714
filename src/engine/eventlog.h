#pragma once
// The log and the events: each log line stamped with the date and time
// (and said as its event when it has a word), events named with the caller
// of the call counted down, and the lines of the start-up held until the
// ready state's first line.

#include "core/clock.h"
#include "core/event.h"
#include "core/said.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <functional>
#include <optional>

namespace klaxor {

class EventLog : public QObject {
    Q_OBJECT
public:
    EventLog(Clock &clock, const QLocale &locale, QObject *parent = nullptr);

    void say(const Phrase &label, Event event = {});
    void warn(const Phrase &label);
    void say(Event event);
    // The caller events name from now on (all empty: a new call).
    void setCaller(const QString &caller, const QString &shown, const QString &name);
    // The call's caller as the log shows it, and the name.
    const QString &shownCaller() const { return shown_; }
    const QString &callerName() const { return name_; }
    // Until ready(), lines wait; first is then said before them.
    void hold() { held_.emplace(); }
    void ready(const Phrase &first, Event event);

signals:
    void logged(const QString &line, const QString &label, const QString &date, const QString &time,
                const QString &english);
    void happened(const klaxor::Event &event);
    void warned(const QString &text);

private:
    void logAt(const QString &line, const Phrase &label, const QString &date, const QString &time, Event event,
               const QDateTime &now);
    void named(Event &event) const;

    Clock &clock_;
    QLocale locale_;
    QString caller_;  // the call's caller as events name it
    QString shown_;   // and as the log shows it
    QString name_;    // and the name: the phone book's, else caller ID's
    std::optional<QList<std::function<void()>>> held_;
};

}  // namespace klaxor
