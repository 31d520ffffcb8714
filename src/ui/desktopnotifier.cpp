#include "desktopnotifier.h"

#include "core/logging.h"
#include "ui/productpicture.h"
#include "ui/trayicon.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

const QString kPath = u"/org/freedesktop/Notifications"_s;

// The "image-data" hint: raw RGBA rows, as notification servers take it.
struct NotificationImage {
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

QDBusArgument &operator<<(QDBusArgument &out, const NotificationImage &image) {
    out.beginStructure();
    out << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample << image.channels
        << image.data;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, NotificationImage &image) {
    in.beginStructure();
    in >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >> image.channels >>
        image.data;
    in.endStructure();
    return in;
}

// The product picture, painted: a build tree has no icon file to name.
const NotificationImage &productImage() {
    static const NotificationImage image = [] {
        const QImage picture = productPixmap(64).toImage().convertToFormat(QImage::Format_RGBA8888);
        NotificationImage out;
        out.width = picture.width();
        out.height = picture.height();
        out.rowStride = int(picture.bytesPerLine());
        out.data = QByteArray(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
        return out;
    }();
    return image;
}

// The notification server's urgency levels.
constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;

}  // namespace

}  // namespace klaxor

Q_DECLARE_METATYPE(klaxor::NotificationImage)

namespace klaxor {

DesktopNotifier::DesktopNotifier(TrayState &state, const QDBusConnection &bus, QObject *parent)
    : QObject(parent), bus_(bus) {
    qDBusRegisterMetaType<NotificationImage>();
    connect(&state, &TrayState::notify, this, &DesktopNotifier::enqueue);
    if (!bus_.isConnected()) return;
    // Only the service's own signals, and only for our notifications (ids_).
    bus_.connect(kService, kPath, kService, u"ActionInvoked"_s, this, SLOT(actionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kService, u"NotificationClosed"_s, this, SLOT(closed(uint, uint)));
    // A new service knows other things.
    bus_.connect(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s,
                 u"NameOwnerChanged"_s, this, SLOT(ownerChanged(QString, QString, QString)));
}

void DesktopNotifier::attach(TrayIcon &tray) {
    connect(this, &DesktopNotifier::fallback, &tray,
            [&tray](TrayState::Notice kind, const QString &title, const QString &text) {
                tray.notify(title, text, kind == TrayState::Notice::GaveUp || kind == TrayState::Notice::ModemLost);
            });
    connect(this, &DesktopNotifier::showRequested, &tray, &TrayIcon::showWindow);
    // The menu's own actions: they do nothing while disabled, as there.
    const auto trigger = [&tray](const QString &name) {
        for (QAction *action : tray.menu()->actions())
            if (action->objectName() == name) action->trigger();
    };
    connect(this, &DesktopNotifier::suspendRequested, &tray, [trigger] { trigger(u"mnususpend"_s); });
    connect(this, &DesktopNotifier::skipRequested, &tray, [trigger] { trigger(u"mnuskip"_s); });
}

void DesktopNotifier::enqueue(TrayState::Notice kind, const QString &title, const QString &text) {
    queue_.enqueue({kind, title, text});
    if (!busy_) next();
}

void DesktopNotifier::next() {
    if (queue_.isEmpty()) return;
    busy_ = true;
    if (!bus_.isConnected()) return fallBack();
    findService();
}

void DesktopNotifier::done() {
    queue_.dequeue();
    busy_ = false;
    next();
}

void DesktopNotifier::whenAnswered(const QDBusPendingCall &call, std::function<void(const QDBusPendingCall &)> then) {
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [then = std::move(then)](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        then(*w);
    });
}

void DesktopNotifier::findService() {
    auto busCall = [](const QString &method) {
        QDBusMessage m = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                        u"org.freedesktop.DBus"_s, method);
        return m;
    };
    QDBusMessage hasOwner = busCall(u"NameHasOwner"_s);
    hasOwner << kService;
    whenAnswered(bus_.asyncCall(hasOwner, kReplyMs), [this, busCall](const QDBusPendingCall &call) {
        const QDBusPendingReply<bool> owned = call;
        if (owned.isValid() && owned.value()) return askCapabilities();
        // Not running: one the bus may start.
        whenAnswered(bus_.asyncCall(busCall(u"ListActivatableNames"_s), kReplyMs),
                     [this](const QDBusPendingCall &call) {
                         const QDBusPendingReply<QStringList> names = call;
                         if (names.isValid() && names.value().contains(kService)) return askCapabilities();
                         qCDebug(lcUi) << "no notification service on the session bus";
                         fallBack();
                     });
    });
}

void DesktopNotifier::askCapabilities() {
    if (capabilities_) return notify();
    const QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, u"GetCapabilities"_s);
    whenAnswered(bus_.asyncCall(m, kReplyMs), [this](const QDBusPendingCall &call) {
        const QDBusPendingReply<QStringList> reply = call;
        if (!reply.isValid()) {
            qCDebug(lcUi) << "notification service did not answer:" << reply.error().message();
            return fallBack();
        }
        capabilities_ = reply.value();
        notify();
    });
}

void DesktopNotifier::notify() {
    const Request &r = queue_.head();
    const bool critical = r.kind == TrayState::Notice::GaveUp || r.kind == TrayState::Notice::ModemLost;
    // A caller report that came later puts the call's notification right in place.
    // And the all-clear takes the place of the notice it ends.
    const uint replaces = r.kind == TrayState::Notice::Caller && ids_.contains(callId_)      ? callId_
                          : r.kind == TrayState::Notice::ModemBack && ids_.contains(lostId_) ? lostId_
                                                                                             : 0;
    QStringList actions;
    if (capabilities_->contains(u"actions"_s)) {
        actions = {u"default"_s, tr("Show Klaxor"), u"suspend"_s, tr("Suspend")};
        // The call's own notification offers to let it go.
        if (r.kind == TrayState::Notice::Call || r.kind == TrayState::Notice::Caller)
            actions << u"skip"_s << tr("Don't page this call");
    }
    // A caller's name is outside input: never markup to a server that reads it.
    const QString body = capabilities_->contains(u"body-markup"_s) ? r.text.toHtmlEscaped() : r.text;
    const QVariantMap hints{
        {u"urgency"_s, QVariant::fromValue(critical ? kCritical : kNormal)},
        {u"image-data"_s, QVariant::fromValue(productImage())},
        {u"desktop-entry"_s, u"klaxor"_s},
    };
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, u"Notify"_s);
    m << u"Klaxor"_s << replaces << u"klaxor"_s << r.title << body << actions << hints << int(-1);
    whenAnswered(bus_.asyncCall(m, kReplyMs), [this](const QDBusPendingCall &call) {
        const QDBusPendingReply<uint> reply = call;
        if (!reply.isValid()) {
            qCDebug(lcUi) << "notification not sent:" << reply.error().message();
            capabilities_.reset();
            return fallBack();
        }
        const TrayState::Notice kind = queue_.head().kind;
        const uint id = reply.value();
        ids_.insert(id);
        if (kind == TrayState::Notice::Call || kind == TrayState::Notice::Caller) callId_ = id;
        if (kind == TrayState::Notice::ModemLost) lostId_ = id;
        emit sent(kind, id);
        done();
    });
}

void DesktopNotifier::fallBack() {
    const Request r = queue_.head();
    emit fallback(r.kind, r.title, r.text);
    done();
}

void DesktopNotifier::actionInvoked(uint id, const QString &key) {
    if (!ids_.contains(id)) return;
    if (key == u"default") emit showRequested();
    if (key == u"suspend") emit suspendRequested();
    if (key == u"skip") emit skipRequested();
}

void DesktopNotifier::closed(uint id, uint) { ids_.remove(id); }

void DesktopNotifier::ownerChanged(const QString &name, const QString &, const QString &) {
    if (name != kService) return;
    capabilities_.reset();
    ids_.clear();
}

}  // namespace klaxor
