#pragma once
// Ending a program a test started: asked first (SIGTERM), so it removes
// its port lock and says goodbye as it would under systemd; killed only if
// it has not ended after 3 s.

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace klaxor::test {

// For a program a test stops (SIGSTOP): a process group of its own. Were
// it stopped in the test run's group, the kernel would send that whole
// group SIGHUP and SIGCONT the moment the group is orphaned (the shell that
// started a run in the background ends): the stopped program runs on, and
// the hang-up ends the modem simulators and MQTT clients of the tests
// beside it. In a group of its own it is no orphan while the test lives,
// and it ends with the test.
inline void ownGroup(QProcess &process) {
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
}

inline void endProcess(QProcess &process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
}

}  // namespace klaxor::test
