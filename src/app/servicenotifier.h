#pragma once
// What the service tells systemd through its notification socket: ready,
// its status line, reloading, stopping, and the watchdog's "still alive".
// Nothing is sent when systemd did not start it so ($NOTIFY_SOCKET unset).
// The datagrams of sd_notify(3), sent without waiting.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <climits>

namespace klaxor {

class Clock;
class Timer;

class ServiceNotifier : public QObject {
    Q_OBJECT
public:
    // Starts the watchdog's keep-alive, every half of the period systemd
    // asks for, where it asks this process for one.
    explicit ServiceNotifier(Clock &clock, QObject *parent = nullptr);
    ~ServiceNotifier() override;

    void ready(const QString &status);
    void status(const QString &text);
    // Said after every status while set (a line beside the modem that is
    // down); the status is said again as it changes.
    void setNote(const QString &note);
    void reloading();
    void stopping();

    // The keep-alive's interval in milliseconds; 0 when there is none.
    qint64 watchdogIntervalMs() const { return watchdogMs_; }
    // Why the period asked for could not be used as it is, or empty.
    QString watchdogProblem() const { return watchdogProblem_; }

    // The bounds of the interval: twice a second at most, and what a timer holds.
    static constexpr qint64 kMinWatchdogMs = 500;
    static constexpr qint64 kMaxWatchdogMs = INT_MAX;

private:
    void send(const QString &state);
    QString withNote(const QString &status) const;

    int fd_ = -1;
    QByteArray address_;
    size_t addrLength_ = 0;
    Timer *watchdog_ = nullptr;
    qint64 watchdogMs_ = 0;
    QString watchdogProblem_;
    QString status_;  // the last said, without the note
    QString note_;
};

}  // namespace klaxor
