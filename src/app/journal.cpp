#include "app/journal.h"

#include "core/event.h"
#include "core/said.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace klaxor {

namespace {

struct PriorityRule {
    QStringView word;
    std::optional<Said> text;  // none: any text of the word
    Priority priority;
};

// Every event not named here is a step of the cycle: info. The first rule
// that fits is taken.
constexpr PriorityRule kPriorities[] = {
    {u"page-failed", {}, Priority::Warning},  {u"not-paged", Said::NotPagedNoNumber, Priority::Warning},
    {u"setup-failed", {}, Priority::Warning}, {u"not-a-call", {}, Priority::Warning},
    {u"test-failed", {}, Priority::Warning},  {u"callerid-unsupported", {}, Priority::Warning},
    {u"gave-up", {}, Priority::Error},        {u"modem-lost", {}, Priority::Error},
    {u"modem-silent", {}, Priority::Error},   {u"callmonitor-lost", {}, Priority::Error},
    {u"ncid-lost", {}, Priority::Error},      {u"modem-recovery-gave-up", {}, Priority::Error},
    {u"modem-reset", {}, Priority::Warning},  {u"modem-power-cycled", {}, Priority::Warning},
    {u"sip-lost", {}, Priority::Error},
};

// Log lines of the outlets and the phone book that say something went
// wrong: none puts a page at stake, but each needs a person's look.
constexpr std::pair<Said, Priority> kLogPriorities[] = {
    {Said::PushFailed, Priority::Warning},        {Said::PushTargetNotUnderstood, Priority::Warning},
    {Said::PushCannotSend, Priority::Warning},    {Said::PushQueueFull, Priority::Warning},
    {Said::PushesNotSent, Priority::Warning},     {Said::MqttNotStarted, Priority::Warning},
    {Said::MqttNotReached, Priority::Warning},    {Said::MqttLost, Priority::Warning},
    {Said::MqttRefused, Priority::Warning},       {Said::MqttCommandsOpen, Priority::Warning},
    {Said::MqttOutboxFull, Priority::Warning},    {Said::PhoneBookNotRead, Priority::Warning},
    {Said::PhoneBookTooLarge, Priority::Warning}, {Said::StoreExposed, Priority::Warning},
    {Said::NetworkCallsOff, Priority::Warning},   {Said::NcidFeedNotStarted, Priority::Warning},
    {Said::NcidClientDropped, Priority::Warning}, {Said::SettingNotUsed, Priority::Warning},
};

Journal *qtMessageJournal = nullptr;

QByteArray prefix(Priority priority) { return '<' + QByteArray::number(int(priority)) + '>'; }

void qtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    Priority priority = Priority::Debug;
    switch (type) {
    case QtDebugMsg: priority = Priority::Debug; break;
    case QtInfoMsg: priority = Priority::Info; break;
    case QtWarningMsg: priority = Priority::Warning; break;
    case QtCriticalMsg:
    case QtFatalMsg: priority = Priority::Error; break;
    }
    const bool journal = isJournalStream(stderr);
    // Each settings warning is a log line too, which reaches the journal on
    // standard output with its priority: the copy would double it there.
    if (journal && type == QtWarningMsg && isJournalStream(stdout) && context.category &&
        std::strcmp(context.category, "klaxor.settings") == 0)
        return;
    const QString text = qFormatLogMessage(type, context, message);
    std::fprintf(stderr, "%s%s\n", journal ? prefix(priority).constData() : "", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

Priority eventPriority(const Event &event) {
    for (const PriorityRule &rule : kPriorities)
        if (rule.word == event.word && (!rule.text || event.text.startsWith(said(*rule.text).source())))
            return rule.priority;
    return Priority::Info;
}

namespace {

struct LogPattern {
    QStringList parts;  // the text between its placeholders
    Priority priority;
};

// Made once: every line the service logs is held against them, and making
// them for each line cost more than the rest of a page cycle.
const std::vector<LogPattern> &logPatterns() {
    static const std::vector<LogPattern> patterns = [] {
        static const QRegularExpression placeholder(QStringLiteral("%\\d"));
        std::vector<LogPattern> out;
        for (const auto &[id, priority] : kLogPriorities)
            out.push_back({said(id).source().split(placeholder), priority});
        return out;
    }();
    return patterns;
}

}  // namespace

Priority logPriority(const QString &english) {
    for (const LogPattern &pattern : logPatterns()) {
        // The first part begins the line, each further one follows the one
        // before; anything stands in the places of the placeholders.
        if (!english.startsWith(pattern.parts.front())) continue;
        qsizetype at = pattern.parts.front().size();
        bool fits = true;
        for (qsizetype i = 1; fits && i < pattern.parts.size(); ++i) {
            const qsizetype found = english.indexOf(pattern.parts.at(i), at);
            fits = found >= 0;
            at = found + pattern.parts.at(i).size();
        }
        if (fits) return pattern.priority;
    }
    return Priority::Info;
}

bool isJournalStream(std::FILE *stream) {
    const QByteArray named = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = named.indexOf(':');
    if (colon <= 0) return false;
    bool devOk = false;
    bool inoOk = false;
    const qulonglong dev = named.left(colon).toULongLong(&devOk);
    const qulonglong ino = named.mid(colon + 1).toULongLong(&inoOk);
    struct stat st {};
    if (!devOk || !inoOk || ::fstat(fileno(stream), &st) != 0) return false;
    return qulonglong(st.st_dev) == dev && qulonglong(st.st_ino) == ino;
}

Journal::Journal(QObject *parent)
    : QObject(parent), prefixOut_(isJournalStream(stdout)), prefixErr_(isJournalStream(stderr)) {}

Journal::~Journal() {
    flush();
    if (qtMessageJournal == this) {
        qInstallMessageHandler(nullptr);
        qtMessageJournal = nullptr;
    }
}

void Journal::say(const QString &text, Priority priority, Stream stream) {
    // The first line of a turn asks for the turn's end.
    if (held_.isEmpty()) QTimer::singleShot(0, this, &Journal::flush);
    held_.append({text, priority, stream});
}

void Journal::sayLogLine(const QString &line, const QString &label, const QString &date, const QString &time,
                         Priority priority) {
    const bool stamped = !label.trimmed().isEmpty() && !date.isEmpty() && line.startsWith(label) &&
                         line.indexOf(date, label.size()) >= 0 && line.endsWith(time);
    say((prefixOut_ && stamped ? label : line).simplified(), priority);
}

void Journal::raiseLast(Priority priority) {
    // Lower numbers are the graver.
    if (!held_.isEmpty() && int(priority) < int(held_.last().priority)) held_.last().priority = priority;
}

void Journal::flush() {
    const QList<Line> lines = std::exchange(held_, {});
    for (const Line &line : lines) write(line);
}

void Journal::write(const Line &line) {
    std::FILE *stream = line.stream == Stream::Out ? stdout : stderr;
    const bool prefixed = line.stream == Stream::Out ? prefixOut_ : prefixErr_;
    // One write per line, so the journal never splits one.
    const QByteArray bytes = (prefixed ? prefix(line.priority) : QByteArray()) + line.text.toLocal8Bit() + '\n';
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()) &&
                         std::fflush(stream) == 0;
    if (written || stream != stdout) return;
    // A reader gone (klaxord | head) or a full disk: the service pages on.
    const int error = errno;
    std::clearerr(stdout);
    if (std::exchange(outFailed_, true)) return;
    write({QCoreApplication::translate("klaxord", "klaxord: standard output cannot be written (%1); the service "
                                                  "goes on without it.")
               .arg(QString::fromLocal8Bit(std::strerror(error))),
           Priority::Error, Stream::Err});
}

void Journal::handleQtMessages() {
    qtMessageJournal = this;
    qInstallMessageHandler(qtMessage);
}

}  // namespace klaxor
