// klaxor-bench-log: the cost of Engine::say with the main window built
// and shown as the program builds it, and of a history line on the loop.
// Prints nanoseconds and RSS bytes a line.
//
// Usage: klaxor-bench-log [LINES [BUDGET_SECONDS]]
// Past the budget it stops early and says how many lines it made, so a cost
// that grows with the log cannot hold the suite for hours.

#include "simmodem.h"

#include "core/clock.h"
#include "events/history.h"
#include "modem/modemport.h"
#include "settings/keys.h"
#include "settings/livesettings.h"
#include "settings/store.h"
#include "ui/mainwindow.h"
#include "ui/messagebox.h"
#include "wiring/wiring.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace klaxor;

namespace {

long long statusKb(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char *argv[]) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 100'000;
    const qint64 budgetNs = (argc > 2 ? std::atoll(argv[2]) : 120) * 1'000'000'000LL;
    // Never the user's settings, whoever runs this.
    QTemporaryDir config;
    if (!config.isValid()) return 2;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(config.path()));  // and never the user's history

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Klaxor"));
    QApplication::setOrganizationName(QStringLiteral("Klaxor"));

    sim::SimModem modem(systemClock());
    if (!modem.isOpen()) return 2;
    WidgetMessages messages;
    Wiring wiring(systemClock(), messages);
    writeDefaults(wiring.store);
    wiring.store.write(keys::number.key(), QStringLiteral("5551234"));
    wiring.store.setPortDevice(1, modem.slavePath());
    ModemPort &comm = wiring.port;
    Engine &engine = wiring.engine;
    MainWindow main(engine);
    main.show();
    settle(300);
    if (!comm.isOpen()) {
        std::fprintf(stderr, "klaxor-bench-log: port did not open\n");
        return 2;
    }

    const QString label = QStringLiteral("Call recieved") + QString(21, QLatin1Char(' '));
    const long long rssBefore = statusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    long done = 0;
    while (done < lines) {
        const long chunk = qMin(1000L, lines - done);
        for (long i = 0; i < chunk; ++i) engine.say(label);
        done += chunk;
        if (t.nsecsElapsed() > budgetNs) break;
    }
    const qint64 callsNs = t.nsecsElapsed();
    // Work the calls left to the event loop (layout, paint) counts too.
    QCoreApplication::processEvents();
    const qint64 totalNs = t.nsecsElapsed();
    const long long rssAfter = statusKb("VmRSS");

    if (main.logLines().size() < done) {
        std::fprintf(stderr, "klaxor-bench-log: only %lld lines in the log\n", (long long)main.logLines().size());
        return 2;
    }
    // A history line: what the loop spends on it, rotations included
    // (enough lines for a few of them).
    History history(config.filePath(QStringLiteral("bench-history.log")));
    const Event event{QStringLiteral("call"), systemClock().now(), QStringLiteral("Call recieved")};
    const long historyLines = qMax(1000L, qMin(lines, 100'000L));
    QElapsedTimer h;
    h.start();
    for (long i = 0; i < historyLines; ++i) history.append(event);
    const double historyNs = double(h.nsecsElapsed()) / historyLines;

    std::printf("lines %ld of %ld ns_per_line %.1f calls_ns_per_line %.1f rss_bytes_per_line %.1f "
                "history_ns_per_line %.1f\n",
                done, lines, double(totalNs) / done, double(callsNs) / done,
                double(rssAfter - rssBefore) * 1024.0 / done, historyNs);
    return 0;
}
