// klaxor-bench-modem: the simulated modem, driven from standard input and
// reporting every RING, command and result with a CLOCK_MONOTONIC stamp,
// so the driver script can set what it sees against Klaxor's schedule.
//
// Options: --dial-delay MS (100), --cellular (the cellular personality)
// Input lines:  ring | ringid NUMBER NAME | flood BYTES_PER_SECOND | quit
// Output lines: <microseconds> <event> [text]
// "rang" and "reported" are stamped just before the RING and the caller-ID
// report are written, so nothing the program does can come before them.

#include "simmodem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using klaxor::sim::SimModem;

namespace {

long long nowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void report(long long at, const char *event, const QByteArray &text = {}) {
    std::printf("%lld %s%s%s\n", at, event, text.isEmpty() ? "" : " ", text.constData());
    std::fflush(stdout);
}

// Line noise with no "OK" in it and no result code on a line of its own.
QByteArray noise() {
    static const char alphabet[] = "abcdefghijmnpqrstuvwxyz0123456789 .,-+=";
    QByteArray out;
    unsigned seed = 12345;
    for (int i = 0; i < 64 * 1024; ++i) {
        seed = seed * 1103515245u + 12345u;
        out += (i % 61 == 60) ? '\n' : alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    qint64 dialDelayMs = 100;
    bool cellular = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dial-delay") == 0 && i + 1 < argc) dialDelayMs = std::atoll(argv[++i]);
        if (std::strcmp(argv[i], "--cellular") == 0) cellular = true;
    }

    SimModem sim(klaxor::systemClock());
    if (!sim.isOpen()) {
        std::fprintf(stderr, "klaxor-bench-modem: %s\n", qPrintable(sim.errorString()));
        return 2;
    }
    sim.setDialDelayMs(dialDelayMs);
    if (cellular) sim.setCellular({});
    report(nowUs(), "device", sim.slavePath().toLocal8Bit());

    QObject::connect(&sim, &SimModem::commandReceived, &app,
                     [](const SimModem::Command &c) { report(nowUs(), "cmd", c.text); });
    QObject::connect(&sim, &SimModem::resultSent, &app,
                     [](const QByteArray &code) { report(nowUs(), "result", code); });

    // Bytes are due by elapsed time, so a late tick sends more, not fewer.
    const QByteArray junk = noise();
    qsizetype junkAt = 0;
    long long floodRate = 0, floodStartUs = 0, floodSent = 0;
    QTimer flood;
    flood.setTimerType(Qt::PreciseTimer);
    QObject::connect(&flood, &QTimer::timeout, &app, [&] {
        const long long due = (nowUs() - floodStartUs) * floodRate / 1'000'000 - floodSent;
        for (long long left = due; left > 0;) {
            const qsizetype n = qMin<qsizetype>(left, junk.size() - junkAt);
            sim.sendRaw(junk.mid(junkAt, n));
            junkAt = (junkAt + n) % junk.size();
            left -= n;
        }
        if (due > 0) floodSent += due;
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) return QCoreApplication::quit();  // the driver went away
        pending.append(buf, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "ring") {
                const long long at = nowUs();
                sim.ring();
                report(at, "rang");
            } else if (line.startsWith("ringid ")) {
                // A formatted report between the first and the second RING.
                const QList<QByteArray> who = line.mid(7).split(' ');
                const long long at = nowUs();
                sim.ring();
                report(at, "rang");
                const QByteArray id = SimModem::callerIdReport(klaxor::sim::CallerIdFormat::Us, who.value(0),
                                                               who.value(1), QDateTime::currentDateTime());
                const long long reportAt = nowUs();
                sim.sendRaw(id);
                report(reportAt, "reported");
            } else if (line.startsWith("flood ")) {
                if (floodRate > 0) report(nowUs(), "flooded", QByteArray::number(floodSent));
                floodRate = line.mid(6).toLongLong();
                floodStartUs = nowUs();
                floodSent = 0;
                if (floodRate > 0)
                    flood.start(10);
                else
                    flood.stop();
            } else if (line == "quit") {
                QCoreApplication::quit();
            }
        }
    });

    const int rc = app.exec();
    if (floodRate > 0) report(nowUs(), "flooded", QByteArray::number(floodSent));
    return rc;
}
