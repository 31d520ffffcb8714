#pragma once
// A program a test runs, its standard output read back one line at a time.
// What Qt has already read into its buffer (while the test waited on
// something else) is taken before waiting for more: waiting first would
// sit out the whole time-out on lines that came long ago.

#include "support/ending.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

namespace klaxor::test {

class LineProcess {
public:
    // Only ever reached when something is wrong: on a loaded machine a
    // program may take seconds to start and say its first line.
    static constexpr int kWaitMs = 10'000;

    // outFile: standard output and error go there, not to next().
    // Stoppable: the test may stop it (SIGSTOP); see ownGroup().
    enum Stopping { NotStopped, Stoppable };
    LineProcess(const QString &program, const QStringList &args, const QProcessEnvironment &env = {},
                const QString &outFile = {}, Stopping stopping = NotStopped) {
        if (stopping == Stoppable) ownGroup(proc_);
        if (!env.isEmpty()) proc_.setProcessEnvironment(env);
        if (!outFile.isEmpty()) {
            proc_.setStandardOutputFile(outFile, QIODevice::Append);
            proc_.setStandardErrorFile(outFile, QIODevice::Append);
        }
        proc_.setProgram(program);
        proc_.setArguments(args);
        proc_.start();
        proc_.waitForStarted();
    }
    virtual ~LineProcess() { endProcess(proc_); }
    LineProcess(const LineProcess &) = delete;
    LineProcess &operator=(const LineProcess &) = delete;

    // The next line, or a null string once timeoutMs is up or the program
    // has ended with nothing more said.
    QString next(int timeoutMs = kWaitMs) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            take();
            if (!lines_.isEmpty()) break;
            if (proc_.state() == QProcess::NotRunning || t.elapsed() >= timeoutMs) return {};
            proc_.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - t.elapsed())));
        }
        seen_ << lines_.first();
        return lines_.takeFirst();
    }
    // Reads on to the first line holding text; null if none came in time.
    QString waitFor(const QString &text, int timeoutMs = kWaitMs) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            const QString line = next(int(timeoutMs - t.elapsed()));
            if (line.isNull()) return {};
            if (line.contains(text)) return line;
        }
        return {};
    }
    // Every line that comes within ms.
    QStringList drain(int ms) {
        QStringList out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const QString line = next(int(ms - t.elapsed()));
            if (line.isNull()) break;
            out << line;
        }
        return out;
    }
    // Only while it runs: kill() on process id 0 would signal the test's
    // whole process group, CTest and the tests beside it included.
    void signal(int signo) {
        if (const qint64 pid = proc_.processId(); pid > 0) ::kill(pid_t(pid), signo);
    }
    bool ended(int timeoutMs = kWaitMs) { return proc_.waitForFinished(timeoutMs); }
    // Every line next() has given.
    QString seen() const { return seen_.join(QLatin1Char('\n')); }
    QProcess &process() { return proc_; }

private:
    // Whole lines of what has come; bytes, so that a character split
    // between two reads is decoded whole.
    void take() {
        partial_ += proc_.readAllStandardOutput();
        qsizetype nl;
        while ((nl = partial_.indexOf('\n')) >= 0) {
            lines_ << QString::fromUtf8(partial_.left(nl));
            partial_.remove(0, nl + 1);
        }
    }

    QProcess proc_;
    QByteArray partial_;
    QStringList lines_;
    QStringList seen_;
};

}  // namespace klaxor::test
