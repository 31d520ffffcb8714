// Arbitrary store file contents through SettingsStore, the live settings
// and the engine's start-up and page. Nothing crashes, start-up reaches the
// ready state, and only dial characters (and the probe's "AT") ever
// reach the modem.
#include "fuzzsettle.h"

#include "settings/keys.h"
#include "support/rig.h"
#include "wiring/wiring.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

using namespace klaxor;

namespace {

struct World {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Klaxor.conf"));
    test::VirtualClock clock;
    sim::SimModem modem{clock};
    World() {
        clock.setSettle([this] { sim::settleIo(modem, sim::Settle::Quick); });
    }
};

void check(bool ok, const QByteArray &what = {}) {
    if (ok) return;
    if (!what.isEmpty()) fprintf(stderr, "check failed: %s\n", what.constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startQt();
    static World world;
    QFile::remove(world.path + QStringLiteral(".damaged"));
    {
        QFile file(world.path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    world.modem.clearCommands();
    {
        SettingsStore store(world.path);
        const LiveSettings live = createLiveSettings(store);
        for (const QString &text : {live.callOut, live.pageSeconds, live.graceMinutes, live.phoneHangup, live.baudRate})
            (void)numberOr(text, 1), (void)leadingNumber(text);
    }
    {
        test::FakeMessages messages;
        // Whatever the store names, the port is the simulated modem.
        Wiring wiring(world.clock, messages, world.path, [&wiring](int n) {
            (void)wiring.store.portDevice(n);
            return world.modem.slavePath();
        });
        // Whatever command the store names, it is never run here; nor is a
        // SIP line it sets opened on the network.
        wiring.store.write(keys::onevent.key(), QString());
        wiring.store.write(keys::sip.key(), QString());
        Engine &engine = wiring.engine;
        engine.runStartup();
        check(engine.status() == QStringLiteral("Waiting for Call."), engine.status().toUtf8());
        engine.page();
        world.clock.advance(40'000);
    }
    // What finding out whether the modem is a cellular one asks, whatever
    // the store says: fixed words, never a text of the store's.
    static const QList<QByteArray> asked{"AT+CMEE=1", "AT+CGMI", "AT+CPIN?"};
    for (const auto &c : world.modem.commands()) {
        const bool dial = c.text.startsWith("ATDT") && c.text.endsWith(';') &&
                          isDialString(QString::fromLatin1(c.text.mid(4).chopped(1)));
        // "AT" alone is the liveness probe's own question once the cycle rests.
        check(dial || c.text == "ATH;" || c.text == "AT" || asked.contains(c.text), c.text);
    }
    return 0;
}
