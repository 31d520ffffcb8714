/*
 * Runs the configured program for events: run() queues an event, startQueued() starts processes
 * while there are free slots, and ended() reports the result, takes the process out of running_
 * and calls startQueued() again, so the queue drains by itself. A process reaches ended() either
 * through finished() or by failing to start. setCommand() has to come before run(), which ignores
 * events while there is no program. runDetached() goes past the queue and the slots.
 */
#include "eventcommand.h"

#include "core/said.h"

#include <QProcess>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace klaxor {

// One running command and what is known of it.
class EventProcess final : public QProcess {
public:
    using QProcess::QProcess;

    // Lets the process object go without killing the command: the QProcess
    // destructor kills whatever it still thinks is running.
    void release() { setProcessState(QProcess::NotRunning); }

    void keepOutput() {
        const QByteArray chunk = readAllStandardOutput();  // read all, or a chatty command blocks
        output.append(chunk.left(kept(chunk.size())));
    }

    Event event;
    Timer *limit = nullptr;
    QByteArray output;
    bool killed = false;

private:
    // Room left under the cap: with 1000 bytes kept and a chunk of 100, 24 more go in; at 1024 it
    // is 0 and the rest is read but thrown away.
    qsizetype kept(qsizetype size) const { return qMin(size, EventCommand::kMaxOutputBytes - output.size()); }
};

EventCommand::EventCommand(Clock &clock, QObject *parent)
    : QObject(parent), clock_(clock), drops_(new DropCount(clock, this)) {
    connect(drops_, &DropCount::report, this,
            [this](int count) { emit logLine(said(Said::EventQueueFull).arg(count)); });
}

EventCommand::~EventCommand() {
    for (EventProcess *process : std::as_const(running_)) {
        // The processes are children, deleted after this body when the members their handlers use
        // are gone, so the handlers are cut off first.
        process->disconnect();
        process->release();
    }
}

void EventCommand::setCommand(const QString &commandLine) {
    command_ = commandLine;
    arguments_ = QProcess::splitCommand(commandLine);
    program_ = arguments_.isEmpty() ? QString() : arguments_.takeFirst();
    // Without a program the waiting events are dropped. With a new one they run under it, since
    // start() reads program_ and arguments_ when a slot comes free.
    if (program_.isEmpty()) queue_.clear();
}

void EventCommand::run(const Event &event) {
    // What a command prints comes back as an event with kOutputWord; run for it too, a command
    // that prints would start itself again without end.
    if (program_.isEmpty() || event.word == kOutputWord || event.word == kCommandWord || event.word == kPushWord)
        return;
    queue_.enqueue(event);
    // Checked after the new event is in, so the newest survives: with 100 waiting, the 101st
    // pushes out the one at the head.
    if (queue_.size() > kMaxQueued) {
        queue_.dequeue();
        drops_->dropped();
    }
    startQueued();
}

void EventCommand::finish() {
    drops_->flush();
    if (queue_.isEmpty()) return;
    const int count = int(queue_.size());
    queue_.clear();
    emit logLine(said(Said::EventCommandsNotRun).arg(count));
}

void EventCommand::runDetached(const Event &event) {
    if (program_.isEmpty()) return;
    QProcess process;
    process.setProgram(program_);
    process.setArguments(arguments_);
    process.setProcessEnvironment(environmentFor(event));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) emit logLine(said(Said::EventCommandNotStarted).arg(program_, process.errorString()));
}

void EventCommand::startQueued() {
    while (running_.size() < kMaxRunning && !queue_.isEmpty()) start(queue_.dequeue());
}

void EventCommand::start(const Event &event) {
    auto *process = new EventProcess(this);
    process->event = event;
    process->setProgram(program_);
    process->setArguments(arguments_);
    process->setProcessEnvironment(environmentFor(event));
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // A group of its own, so that the kill reaches what the command started;
    // and none of the signals the program may read itself held back from it.
    process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });

    // A child of the process object, so it goes when that is deleted.
    process->limit = clock_.createTimer(process);
    process->limit->setSingleShot(true);
    connect(process->limit, &Timer::timeout, process, [process] {
        // Set before the signal: SIGKILL ends the process as a CrashExit, and finished() tests
        // this flag first to report the time limit and not a crash.
        process->killed = true;
        // A pid of 0 would be our own group.
        if (const qint64 pid = process->processId(); pid > 0) ::kill(-pid_t(pid), SIGKILL);
    });
    connect(process, &QProcess::readyReadStandardOutput, process, [process] { process->keepOutput(); });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        // Takes what came since the last read, before ended() splits the output into lines.
        process->keepOutput();
        if (process->killed)
            ended(process, said(Said::EventCommandKilled, kKillMs / 1000).arg(kKillMs / 1000));
        else if (status == QProcess::CrashExit)
            ended(process, said(Said::EventCommandCrashed));
        else if (code != 0)
            ended(process, said(Said::EventCommandExited).arg(code));
        else
            ended(process, {});
    });
    // A program that fails to start emits no finished(); without this handler it would stay in
    // running_ and hold its slot for good.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;  // the rest end in finished()
        ended(process, said(Said::EventCommandNotStarted).arg(program_, process->errorString()));
    });

    // Listed and timed before start(), as a failure may be signalled from inside that call and
    // ended() then expects both.
    running_.append(process);
    process->limit->start(kKillMs);
    process->start();
}

void EventCommand::ended(EventProcess *process, const Phrase &report) {
    process->limit->stop();
    // Decoded once at the end, so that a character split between two chunks is still read whole.
    // Output of "a\r\n\nb" gives two events, "a" and "b".
    const QStringList lines = QString::fromLocal8Bit(process->output).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (!line.isEmpty()) emit output(Event{kOutputWord.toString(), clock_.now(), line});
    }
    if (!report.isEmpty()) emit logLine(report);
    // The slot has to be free before startQueued() counts. The object is deleted later because
    // this runs inside one of its own signals.
    running_.removeOne(process);
    process->deleteLater();
    startQueued();
}

QProcessEnvironment EventCommand::environmentFor(const Event &event) const {
    // Starts from this program's environment, so the command finds PATH and the like; an attempt
    // of 0 becomes an empty value, not "0".
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KLAXOR_EVENT"), event.word);
    environment.insert(QStringLiteral("KLAXOR_TIME"), isoTime(event.time));
    environment.insert(QStringLiteral("KLAXOR_TEXT"), event.text);
    environment.insert(QStringLiteral("KLAXOR_MESSAGE"), event.message);
    environment.insert(QStringLiteral("KLAXOR_CALLER"), event.caller);
    environment.insert(QStringLiteral("KLAXOR_NAME"), event.name);
    environment.insert(QStringLiteral("KLAXOR_ATTEMPT"),
                       event.attempt > 0 ? QString::number(event.attempt) : QString());
    return environment;
}

}  // namespace klaxor
