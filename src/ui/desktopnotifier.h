#pragma once
// The tray state's notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), with or without a
// tray. Nothing here waits: whether a service is there, its capabilities and
// each Notify are asked asynchronously, each with kReplyMs to answer. Only
// when no service answers does a notification go to the tray balloon.

#include "engine/traystate.h"

#include <QDBusConnection>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

class QDBusPendingCall;

namespace klaxor {

class TrayIcon;

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kReplyMs = 2'000;
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");

    DesktopNotifier(TrayState &state, const QDBusConnection &bus, QObject *parent = nullptr);

    // The balloon as the fallback, and the notifications' actions doing what
    // the tray menu's Show and Suspend do.
    void attach(TrayIcon &tray);

signals:
    // No service answered: the notification for the tray balloon.
    void fallback(klaxor::TrayState::Notice kind, const QString &title, const QString &text);
    // "Show Klaxor" (the default action) and "Suspend" were invoked.
    void showRequested();
    void suspendRequested();
    // A notification went to the service, with the id it gave.
    void sent(klaxor::TrayState::Notice kind, uint id);

private Q_SLOTS:
    void actionInvoked(uint id, const QString &key);
    void closed(uint id, uint reason);
    void ownerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    struct Request {
        TrayState::Notice kind;
        QString title;
        QString text;
    };
    void enqueue(TrayState::Notice kind, const QString &title, const QString &text);
    void next();
    void done();
    // Whether a service owns the name, or the bus would start one.
    void findService();
    void askCapabilities();
    void notify();
    void fallBack();
    void whenAnswered(const QDBusPendingCall &call, std::function<void(const QDBusPendingCall &)> then);

    QDBusConnection bus_;
    QQueue<Request> queue_;
    bool busy_ = false;
    std::optional<QStringList> capabilities_;  // asked once per service
    uint callId_ = 0;                          // the call's notification, for its caller report
    uint lostId_ = 0;                          // the modem's loss, for its all-clear
    QSet<uint> ids_;                           // ours, still shown
};

}  // namespace klaxor
