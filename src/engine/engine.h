#pragma once
// The paging engine: start-up, call watch, the two countdowns, the page and
// the modem test. It knows no widgets; windows show what it says and pass
// on the user's commands.

#include "core/clock.h"
#include "core/messages.h"

#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace klaxor {

class MSComm;
class ModemDialogue;
class Sequence;
struct Wait;
class SettingsStore;
class LiveSettingsHolder;

// Characters a modem accepts in a dial string.
bool isDialString(const QString &text);

class Engine : public QObject {
    Q_OBJECT
public:
    static constexpr int kAttempts = 3;
    static constexpr qint64 kRetryMs = 30'000;
    static constexpr qint64 kReconnectMs = 5'000;
    static constexpr double kDefaultCallout = 210, kDefaultPage = 10, kDefaultGrace = 10, kDefaultHangup = 5;

    Engine(Clock &clock, MSComm &comm, SettingsStore &store, LiveSettingsHolder &live, Messages &messages,
           QObject *parent = nullptr);
    ~Engine() override;

    // Runs once, when the main window is created.
    void startup();

    // The commands of the File menu and the hidden Page! button.
    void test();
    void suspend();
    void enable();
    void page();

    // State, for the windows and for tests.
    bool grace() const { return grace_; }
    int ctr() const { return ctr_; }
    int g() const { return g_; }
    qint64 pagectr() const { return pagectr_; }
    bool sequenceRunning() const { return bool(sequence_); }
    QString status() const { return status_; }
    Timer *tmrdial() const { return tmrdial_; }
    Timer *tmrgrace() const { return tmrgrace_; }
    Timer *tmrfirsttime() const { return tmrfirsttime_; }
    Timer *tmrclock() const { return tmrclock_; }
    Timer *tmrreconnect() const { return tmrreconnect_; }

    void logline(const QString &label);
    void setStatus(const QString &text);

signals:
    void logged(const QString &line);
    void statusChanged(const QString &text);
    void dateChanged(const QString &text);
    void clockChanged(const QString &text);
    // The first-run opening of the settings dialog.
    void setupRequested();

private:
    void start();
    void onComm();
    void dialTick();
    void graceTick();
    void firstTimeTick();
    void clockTick();
    // Ticks the clock now, and from now on every second.
    void restartClock();
    void startCountdown(Timer *timer);
    void beginPage();
    void pageFailed(const QString &reason);
    void testFailed(const QString &reason);
    void endSequence();
    void hangUp(std::function<void()> then);
    void modemLost();
    void reconnect();
    void setThresholds(int v);
    bool send(const QByteArray &command);
    // "ATDT" + digits + ";", only if every character is a dial character.
    Wait dial(const QString &digits);
    // The configured number, after flushing what the modem sent so far.
    Wait dialNumber();

    Clock &clock_;
    MSComm &comm_;
    SettingsStore &store_;
    LiveSettingsHolder &live_;
    Messages &messages_;
    ModemDialogue *dialogue_;
    QLocale locale_;

    Timer *tmrclock_;
    Timer *tmrdial_;
    Timer *tmrgrace_;
    Timer *tmrfirsttime_;
    Timer *tmrretry_;
    Timer *tmrenable_;
    Timer *tmrreconnect_;  // runs while the modem is lost

    bool grace_ = false;
    int ctr_ = 0;
    int g_ = 0;
    int firstTicks_ = 0;
    qint64 pagectr_ = 0;
    int attempt_ = 0;
    bool pagePending_ = false;      // the countdown ended while a test ran
    std::optional<QString> message_;  // kept for the retries of one call
    bool phoneMode_ = false;
    QString status_;
    std::unique_ptr<Sequence> sequence_;
};

}  // namespace klaxor
