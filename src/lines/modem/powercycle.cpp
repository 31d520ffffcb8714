/*
 * Runs a command line as a child process and reports how it went through finished(). start()
 * builds the process, its time limit and its connections; output gathers while it runs. An exit, a
 * kill or a failed start all lead to ended(), which gives out the lines, lets the process go and
 * signals.
 */
#include "lines/modem/powercycle.h"

#include <QProcess>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace klaxor {

class PowerCycleProcess final : public QProcess {
public:
    using QProcess::QProcess;
    // Lets go without killing it: the QProcess destructor would.
    void release() { setProcessState(QProcess::NotRunning); }
    void keepOutput() {
        const QByteArray chunk = readAllStandardOutput();  // all of it, or a chatty command blocks
        // Cut to the room left: with 1000 bytes kept, a chunk of 100 adds 24 and the rest is
        // dropped.
        output.append(chunk.left(qMin(chunk.size(), PowerCycleCommand::kMaxOutputBytes - output.size())));
    }
    Timer *limit = nullptr;
    QByteArray output;
    QString program;
    bool killed = false;
};

PowerCycleCommand::PowerCycleCommand(Clock &clock, QObject *parent) : PowerCycler(parent), clock_(clock) {}

PowerCycleCommand::~PowerCycleCommand() {
    if (!process_) return;
    // Disconnected first, so that letting go does not call back into an object being destroyed.
    process_->disconnect();
    process_->release();
}

void PowerCycleCommand::start(const QString &commandLine) {
    QStringList arguments = QProcess::splitCommand(commandLine);
    const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();
    // A refusal leaves the running command alone, and finished() comes before start() returns.
    if (process_ || program.isEmpty()) {
        emit finished(said(Said::PowerCycleNotStarted).arg(program, process_ ? said(Said::PowerCycleBusy) : Phrase()),
                      false);
        return;
    }
    auto *process = new PowerCycleProcess(this);
    process_ = process;
    process->program = program;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // A group of its own, so that the kill reaches what it started; no
    // signal the program may hold back held from it.
    process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });
    process->limit = clock_.createTimer(process);
    process->limit->setSingleShot(true);
    connect(process->limit, &Timer::timeout, process, [process] {
        process->killed = true;
        // The group's id is the child's pid, so the negated pid reaches the whole group; 0, for no
        // process, would signal this program's own group.
        if (const qint64 pid = process->processId(); pid > 0) ::kill(-pid_t(pid), SIGKILL);
    });
    connect(process, &QProcess::readyReadStandardOutput, process, [process] { process->keepOutput(); });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        process->keepOutput();
        // Asked first, since a death by SIGKILL is a CrashExit too.
        if (process->killed)
            ended(said(Said::PowerCycleKilled, int(kKillMs / 1000)).arg(kKillMs / 1000), false);
        else if (status == QProcess::CrashExit)
            ended(said(Said::PowerCycleCrashed), false);
        else
            ended(said(Said::PowerCycleStatus).arg(code), code == 0);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;  // the rest end in finished()
        ended(said(Said::PowerCycleNotStarted).arg(process->program, process->errorString()), false);
    });
    process->limit->start(kKillMs);
    process->start();
}

void PowerCycleCommand::ended(const Phrase &how, bool ok) {
    // Cleared before the signals, so that a slot on finished() can start the next command and a
    // second end does nothing.
    PowerCycleProcess *process = std::exchange(process_, nullptr);
    if (!process) return;
    process->limit->stop();
    const QStringList lines = QString::fromLocal8Bit(process->output).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (!line.isEmpty()) emit output(line);
    }
    // Not deleted at once, as this runs inside one of the process's own signals.
    process->deleteLater();
    emit finished(how, ok);
}

}  // namespace klaxor
