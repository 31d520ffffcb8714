#include "rig.h"

#include "settings/keys.h"

#include <QFileInfo>

namespace klaxor::test {

Rig::Rig(bool mapModem) {
    if (mapModem) store.setPortDevice(1, modem.slavePath());
    // The liveness probe's "AT"s only where a test asks for them: the
    // others count every byte the modem gets.
    store.write(keys::probe.key(), QStringLiteral("0"));
    // Settling waits for every byte between the port and the modem it is on.
    QObject::connect(&comm, &ModemPort::opened, [this] {
        const QString device = QFileInfo(comm.devicePath()).canonicalFilePath();
        const sim::SimModem::Peer peer{[this] { return comm.totalWritten(); }, [this] { return comm.totalRead(); }};
        const auto follow = [&](sim::SimModem &m) {
            m.setPeer(QFileInfo(m.slavePath()).canonicalFilePath() == device ? peer : sim::SimModem::Peer{});
        };
        follow(modem);
        for (const auto &more : moreModems) follow(*more);
    });
    clock.setSettle([this] {
        sim::settleIo(modem);
        for (const auto &more : moreModems) sim::settleIo(*more);
    });
    QObject::connect(&engine, &Engine::logged, [this](const QString &line) { log.append(line); });
    QObject::connect(&engine, &Engine::statusChanged, [this](const QString &s) { statuses.append(s); });
    QObject::connect(&engine, &Engine::happened, [this](const Event &e) { events.append(e); });
}

Rig::~Rig() = default;

std::unique_ptr<Rig> Rig::ready(const Settings &settings, const QLocale &locale) {
    QLocale::setDefault(locale);
    auto rig = std::make_unique<Rig>();
    QLocale::setDefault(testLocale());
    rig->start(settings);
    rig->log.clear();
    rig->statuses.clear();
    return rig;
}

sim::SimModem &Rig::addModem(int port) {
    moreModems.push_back(std::make_unique<sim::SimModem>(clock));
    if (port > 0) store.setPortDevice(port, moreModems.back()->slavePath());
    return *moreModems.back();
}

void Rig::writeDefaults() {
    klaxor::writeDefaults(store);
    // The simulated modem is a landline one: the cellular set-up's look at
    // it (which the cellular tests make) would stand in every command list.
    store.write(QStringLiteral("cellular"), QStringLiteral("0"));
}

void Rig::start(const Settings &settings) {
    writeDefaults();
    for (const Setting &s : settings) store.write(s.key, s.value);
    engine.runStartup();
}

void Rig::ring() {
    modem.ring();
    clock.settle();
}

QStringList Rig::commands() const {
    QStringList out;
    for (const auto &c : modem.commands()) out.append(QString::fromLatin1(c.text));
    return out;
}

}  // namespace klaxor::test
