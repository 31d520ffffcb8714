#pragma once
// The whole engine on a virtual clock, talking to a simulated modem over a
// real pseudo-terminal, with a store of its own and answerable messages.

#include "core/messages.h"
#include "simmodem.h"
#include "support/virtualclock.h"
#include "wiring/wiring.h"

#include <QAnyStringView>
#include <QList>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace klaxor::test {

// The locale every test runs in unless it asks for another (set as the
// application starts, in testlocale.cpp).
inline QLocale testLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

class FakeMessages final : public Messages {
public:
    void show(const Message &message, std::function<void()> closed = {}) override {
        shown.append(message);
        if (autoAnswer) {
            if (closed) closed();
        } else {
            waiting.append(std::move(closed));
        }
    }
    // Dismisses the oldest box still shown.
    void answer() {
        if (waiting.isEmpty()) return;
        auto closed = waiting.takeFirst();
        if (closed) closed();
    }
    QList<Message> shown;
    QList<std::function<void()>> waiting;
    bool autoAnswer = true;
};

// A stored setting, written before the engine starts: key and text.
struct Setting {
    Setting(QAnyStringView k, QAnyStringView v) : key(k.toString()), value(v.toString()) {}
    QString key, value;
};
using Settings = QList<Setting>;

class Rig {
public:
    // mapModem: COM1 is the simulated modem.
    explicit Rig(bool mapModem = true);
    ~Rig();

    // The engine ready after start-up on the defaults with these settings
    // over them, its start-up log and statuses cleared. The engine takes
    // its locale as it is built.
    static std::unique_ptr<Rig> ready(const Settings &settings = {}, const QLocale &locale = testLocale());
    static std::unique_ptr<Rig> ready(const QLocale &locale) { return ready({}, locale); }

    QString storePath() const { return dir.filePath(QStringLiteral("Klaxor.conf")); }
    void writeDefaults();
    // Writes the defaults and the settings over them, then starts the
    // engine: the engine reads its settings from then on.
    void start(const Settings &settings = {});
    // Sends RING from the modem (a call as the engine sees it).
    void ring();
    // Advances in whole seconds.
    void seconds(double s) { clock.advance(qint64(s * 1000)); }
    // Commands the modem received, as text.
    QStringList commands() const;
    // A further simulated modem, mapped to port n when n > 0, and settled
    // with the first from now on; the rig keeps it. Added once the engine
    // runs, it is a device plugged in meanwhile: its path is written to the
    // store behind the engine, as the system would name it anew.
    sim::SimModem &addModem(int port = 0);
    // A job is on the line or ends there: the modem channel is not idle.
    bool lineBusy() const { return wiring.channel.running() != ModemJob::Kind::None; }
    // Time of the nth command, ms on the virtual clock.
    qint64 commandAt(int n) const { return modem.commands().at(n).atMs; }

    QTemporaryDir dir;
    VirtualClock clock;
    sim::SimModem modem{clock};
    FakeMessages messages;
    Wiring wiring{clock, messages, storePath()};
    SettingsStore &store = wiring.store;
    LiveSettingsHolder &live = wiring.live;
    ModemPort &comm = wiring.port;
    Engine &engine = wiring.engine;
    QStringList log;
    QStringList statuses;
    QList<Event> events;
    std::vector<std::unique_ptr<sim::SimModem>> moreModems;
    // The events of one kind, in order.
    QList<Event> eventsNamed(QStringView word) const {
        QList<Event> out;
        for (const Event &e : events)
            if (e.word == word) out.append(e);
        return out;
    }
};

}  // namespace klaxor::test
