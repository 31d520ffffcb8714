#pragma once
// Ending a program a test started: asked first (SIGTERM), so it removes
// its port lock and says goodbye as it would under systemd; killed only if
// it has not ended after 3 s.

#include <QProcess>

namespace klaxor::test {

inline void endProcess(QProcess &process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
}

}  // namespace klaxor::test
