// klaxor-bench-fleet: a bank of simulated modems in one process, one pty
// each, for a fleet of klaxord on one machine. One event loop for all of
// them costs far less than a simulator process a line, and rings every line
// on its own precise timer.
//
// Usage: klaxor-bench-fleet LINES [--dial-delay MS]
// Input lines:  ring LINE | ringall SPREAD_MS | quit
//   ringall rings line i at i * SPREAD_MS / LINES ms from now.
// Output lines: <microseconds> device <line> <path>, then <microseconds> ready;
//   after that <microseconds> <line> cmd|result|rang <text>, stamped on
//   CLOCK_MONOTONIC; rang is stamped just before the RING is written, as its
//   result line is only after the write, when a busy machine may have held
//   the driver up between the two.

#include "simmodem.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

using klaxor::sim::SimModem;

namespace {

long long nowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void report(long long at, int line, const char *event, const QByteArray &text) {
    std::printf("%lld %d %s %s\n", at, line, event, text.constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: klaxor-bench-fleet LINES [--dial-delay MS]\n");
        return 2;
    }
    const int lines = std::atoi(argv[1]);
    qint64 dialDelayMs = 100;
    for (int i = 2; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--dial-delay") == 0) dialDelayMs = std::atoll(argv[i + 1]);
    if (lines <= 0) {
        std::fprintf(stderr, "klaxor-bench-fleet: LINES wants a positive number\n");
        return 2;
    }

    std::vector<std::unique_ptr<SimModem>> modems;
    for (int i = 0; i < lines; ++i) {
        auto sim = std::make_unique<SimModem>(klaxor::systemClock());
        if (!sim->isOpen()) {
            std::fprintf(stderr, "klaxor-bench-fleet: line %d: %s\n", i, qPrintable(sim->errorString()));
            return 2;
        }
        sim->setDialDelayMs(dialDelayMs);
        QObject::connect(sim.get(), &SimModem::commandReceived, &app,
                         [i](const SimModem::Command &c) { report(nowUs(), i, "cmd", c.text); });
        QObject::connect(sim.get(), &SimModem::resultSent, &app,
                         [i](const QByteArray &code) { report(nowUs(), i, "result", code); });
        std::printf("%lld device %d %s\n", nowUs(), i, qPrintable(sim->slavePath()));
        modems.push_back(std::move(sim));
    }
    std::printf("%lld ready\n", nowUs());
    std::fflush(stdout);

    const auto ring = [&](int line) {
        if (line < 0 || line >= lines) return;
        const long long at = nowUs();
        modems[size_t(line)]->newCall();
        modems[size_t(line)]->ring();
        report(at, line, "rang", "RING");
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) return QCoreApplication::quit();  // the driver script went away
        pending.append(buf, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.startsWith("ring ")) {
                ring(line.mid(5).toInt());
            } else if (line.startsWith("ringall ")) {
                const long long spreadUs = line.mid(8).toLongLong() * 1000;
                const long long start = nowUs();
                for (int i = 0; i < lines; ++i) {
                    // Each line on its own deadline, so a late tick does not move the rest.
                    const long long dueUs = start + spreadUs * i / lines;
                    const int inMs = int(qMax(0LL, (dueUs - nowUs()) / 1000));
                    QTimer::singleShot(inMs, Qt::PreciseTimer, &app, [&ring, i] { ring(i); });
                }
            } else if (line == "quit") {
                QCoreApplication::quit();
            }
        }
    });

    return app.exec();
}
