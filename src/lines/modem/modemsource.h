#pragma once
// The modem as a call source: its call watch (what it sends, judged as a
// call or as none; who called, through the caller watch), its health (the
// liveness probe, caller ID's reports) and its link (the port opened and
// tried again, who holds it, a refused rate, the set-up and caller-ID
// commands at each open). The settings dialog switches its port through it.

#include "core/clock.h"
#include "core/messages.h"
#include "lines/callsource.h"
#include "lines/modem/modemhealth.h"
#include "modem/modemchannel.h"
#include "settings/setupactions.h"

#include <QList>
#include <memory>
#include <optional>

namespace klaxor {

class CallerWatch;
class LiveSettingsHolder;
class PageLine;
class SettingsStore;

class ModemSource : public CallSource, public LineControl {
    Q_OBJECT
public:
    // How often a port that is not open is tried again.
    static constexpr qint64 kReconnectMs = 5'000;

    // pageLine: the modem's own, whose tests this source watches for calls.
    ModemSource(Clock &clock, ModemChannel &channel, PageLine &pageLine, SettingsStore &store, LiveSettingsHolder &live,
                Messages &messages, QObject *parent = nullptr);
    ~ModemSource() override;

    QString kind() const override { return QStringLiteral("modem"); }
    Health health() const override { return health_; }
    Phrase why() const override { return why_; }
    // The configured port and its device, as "COM1 (/dev/ttyACM0)".
    Phrase name() const override;
    void setHeeded(bool heeded) override { heeded_ = heeded; }
    void start() override;
    void stop() override;
    void setAtRest(bool atRest) override;
    void judgeNow() override;
    void enabled() override;
    bool callGoingOn() override;

    // What the settings dialog's OK asks of the line.
    int portNumber() const override;
    QString devicePath() const override;
    QString mappedDevice(int port) const override;
    bool switchPort(int port, const QString &device) override;
    bool setBaudRate(const QString &rate) override;

    // The port is tried again until it opens.
    bool reconnecting() const;
    // The liveness probe, which the modem's recovery follows.
    LivenessProbe &probe() const { return *probe_; }

private:
    enum class PortTrouble { CannotOpen, Closed, Lost };
    enum class Life { Running, Stopped };

    // The user's set-up line and the caller-ID commands, each time the port opens.
    void opened();
    bool setupConfigured() const;
    std::unique_ptr<ModemJob> setupJob(bool withInit);
    void setupFailed(const Outcome &outcome);
    void portDown(PortTrouble trouble);
    void portUp();
    void reconnect();
    // The stored baud rate, as the port opens; one it refuses leaves it at 9600.
    void applyStoredRate();
    // "Not listening: ... cannot be opened.", or who holds the port.
    Phrase cannotOpenText() const;
    // After a failed retry: the not-listening text names the port's holder
    // when one is known, and stops naming one that has gone.
    void showHolder();
    // What the probe finds: the modem stopped answering, or answers again.
    void silent();
    void answers();
    void setHealth(Health health, const Phrase &why);
    // Every line no job asked for, with the job that ran.
    void lineHeard(const QByteArray &line, ModemJob::Kind during, bool unended);
    // Judges a line heard while heeded: a reply is no call, anything else is.
    void judgeCallLine(const QByteArray &line);
    void callBegins();
    void watchEnded();
    // The test ends: what it heard that was no echo or reply is a call.
    void testEnded();
    void submit(std::unique_ptr<ModemJob> job);
    void say(const Phrase &label, const QString &word = {}) { emit told(label, word); }

    Clock &clock_;
    ModemChannel &channel_;
    SettingsStore &store_;
    LiveSettingsHolder &live_;
    Messages &messages_;
    QList<ModemJobHandle> jobs_;  // not yet ended when last looked
    Timer *reconnectTimer_;       // runs while the port is not open
    LivenessProbe *probe_;
    CallerWatch *callerWatch_;
    CallerIdHealth callerIdHealth_;
    Life life_ = Life::Running;
    Health health_ = Health::Starting;
    Phrase why_;  // while not Up
    bool heeded_ = true;
    bool atRest_ = true;
    bool namesHolder_ = false;  // why_ names who holds the port
    // The port opened at start-up: the first probe's silence gets the
    // start-up's box, which a port that opens does not.
    enum class StartupBox { None, OnSilence } startupBox_ = StartupBox::None;
    std::optional<QString> refusedRate_;  // the stored rate last refused, said once
    // The calls the source began, counted: the id of the last.
    quint64 calls_ = 0;
    // The modem test's watch: what the modem sent during a test that is
    // neither an echo of its commands nor a reply is a call, taken when the
    // test ends. Present from the test's first dial until its end.
    struct TestWatch {
        bool heardCall = false;
    };
    std::optional<TestWatch> testWatch_;
};

}  // namespace klaxor
