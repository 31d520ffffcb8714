#pragma once
// SIGTERM, SIGINT and SIGHUP as events on the loop. The signals are blocked
// and read from a signalfd, so no handler runs at all: whatever the service
// does about a signal runs on the loop. Create it right after the
// application object, before any thread starts, so every thread inherits
// the blocked mask; destroying it unblocks them again.

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace klaxor {

class ServiceSignals : public QObject {
    Q_OBJECT
public:
    explicit ServiceSignals(const QList<int> &signos, QObject *parent = nullptr);
    ~ServiceSignals() override;

    bool isValid() const { return fd_ >= 0; }

signals:
    void received(int signo);

private:
    void read();

    QList<int> signos_;
    int fd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
};

}  // namespace klaxor
