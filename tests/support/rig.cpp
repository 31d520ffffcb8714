#include "rig.h"

namespace klaxor::test {

Rig::Rig(bool mapModem) {
    if (mapModem) store.setPortDevice(1, modem.slavePath());
    clock.setSettle([this] {
        sim::settleIo(modem);
        for (const auto &more : moreModems) sim::settleIo(*more);
    });
    QObject::connect(&engine, &Engine::logged, [this](const QString &line) { log.append(line); });
    QObject::connect(&engine, &Engine::statusChanged, [this](const QString &s) { statuses.append(s); });
    QObject::connect(&engine, &Engine::happened, [this](const Event &e) { events.append(e); });
}

Rig::~Rig() = default;

std::unique_ptr<Rig> Rig::ready(const QLocale &locale) {
    QLocale::setDefault(locale);
    auto rig = std::make_unique<Rig>();
    QLocale::setDefault(testLocale());
    rig->writeDefaults();
    rig->engine.runStartup();
    rig->log.clear();
    rig->statuses.clear();
    return rig;
}

sim::SimModem &Rig::addModem(int port) {
    moreModems.push_back(std::make_unique<sim::SimModem>(clock));
    if (port > 0) store.setPortDevice(port, moreModems.back()->slavePath());
    return *moreModems.back();
}

void Rig::writeDefaults() { klaxor::writeDefaults(store); }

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
