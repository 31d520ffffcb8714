// klaxor-bench-netcall: a network call source alone, on the real clock and
// the network plugin, as the programs make it: the FRITZ!Box call monitor
// or the NCID client connected to HOST:PORT. Each call it reports is
// printed with a CLOCK_MONOTONIC stamp taken in the turn that reports it,
// so the driver can set it against the stamp it took writing the line.
//
// Output lines: <microseconds> call <id> | <microseconds> up
//
// Usage: klaxor-bench-netcall callmonitor|ncid HOST PORT PLUGIN_DIR

#include "core/clock.h"
#include "core/netlink.h"
#include "core/plugins.h"
#include "lines/network/callmonitorsource.h"
#include "lines/network/ncidsource.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace klaxor;

namespace {

long long nowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void report(const QString &id) {
    std::printf("%lld call %s\n", nowUs(), qPrintable(id));
    std::fflush(stdout);
}

void reportUp() {
    std::printf("%lld up\n", nowUs());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5 || (std::strcmp(argv[1], "callmonitor") != 0 && std::strcmp(argv[1], "ncid") != 0)) {
        std::fprintf(stderr, "usage: klaxor-bench-netcall callmonitor|ncid HOST PORT PLUGIN_DIR\n");
        return 2;
    }
    setPluginDirs({QString::fromLocal8Bit(argv[4])});
    Phrase why;
    NetFactory *factory = netFactory(&why);
    if (!factory) {
        std::fprintf(stderr, "klaxor-bench-netcall: no network plugin: %s\n", qPrintable(why.source()));
        return 2;
    }
    const QString host = QString::fromLocal8Bit(argv[2]);
    const auto port = static_cast<quint16>(std::atoi(argv[3]));
    auto maker = [factory] { return factory->connection(); };
    std::unique_ptr<NetworkSource> source;
    if (std::strcmp(argv[1], "callmonitor") == 0)
        source = std::make_unique<CallMonitorSource>(systemClock(), maker);
    else
        source = std::make_unique<NcidSource>(systemClock(), maker);
    QObject::connect(source.get(), &CallSource::callBegan, report);
    QObject::connect(&source->link(), &LineLink::opened, reportUp);
    source->start(host, port);
    return app.exec();
}
