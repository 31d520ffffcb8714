#pragma once
// The service's output as the journal files it: each line on standard
// output and standard error carries a syslog priority prefix ("<4>") when
// that stream is the journal's, and nothing when it is a terminal, a pipe
// or a file.
//
// Lines said in one turn of the loop are written at its end: an event with
// no line of its own (giving up, a history that cannot be written) lends
// its priority to the line said just before it, and a log line gets the
// priority of the event said with it.

#include <QList>
#include <QObject>
#include <QString>

#include <cstdio>

namespace klaxor {

struct Event;

enum class Priority { Error = 3, Warning = 4, Info = 6, Debug = 7 };

// The one table: the priority of an event, by its word and, where one word
// covers causes of different weight, its text.
Priority eventPriority(const Event &event);
// A log line's, by its English text: a warning for an outlet's or the phone
// book's trouble, else info.
Priority logPriority(const QString &english);

// Whether the stream is the one $JOURNAL_STREAM ("device:inode") names;
// children inherit the variable, so the stream itself is compared.
bool isJournalStream(std::FILE *stream);

class Journal : public QObject {
    Q_OBJECT
public:
    enum class Stream { Out, Err };

    explicit Journal(QObject *parent = nullptr);
    ~Journal() override;  // writes what is held

    void say(const QString &text, Priority priority = Priority::Info, Stream stream = Stream::Out);
    // A log line made of its label, date and time: the journal records
    // when each line came, so it gets the label alone; elsewhere the line.
    void sayLogLine(const QString &line, const QString &label, const QString &date, const QString &time,
                    Priority priority = Priority::Info);
    // An event's priority for the line said last in this turn, if higher.
    void raiseLast(Priority priority);
    // Writes every line held, now.
    void flush();

    // Qt's own messages and the traces (qCDebug ...) go to standard error
    // with the priority of their kind. For the one journal of the process.
    void handleQtMessages();

private:
    struct Line {
        QString text;
        Priority priority;
        Stream stream;
    };
    void write(const Line &line);

    QList<Line> held_;
    bool outFailed_ = false;  // said once
    bool prefixOut_;
    bool prefixErr_;
};

}  // namespace klaxor
