#pragma once
// Push to a phone: each event of the chosen kinds goes to every target, as
// Apprise writes them:
//   ntfy://[TOKEN@]HOST[:PORT]/TOPIC, ntfys://... (HTTPS), ntfys://ntfy.sh/TOPIC
//   gotify://HOST[:PORT][/PATH]/APPTOKEN, gotifys://...
//   pover://USERKEY@APPTOKEN[/DEVICE...]
//   json://[USER:PASSWORD@]HOST[:PORT]/PATH, jsons://...
// with ?priority= to set the priority of every push to that target.
//
// Nothing here waits: requests go out asynchronously, at most kMaxInFlight
// at once, the rest queue (the oldest dropped beyond kMaxQueued, the drops
// said at most once a minute). Each is aborted after kTimeoutMs on the
// clock; 429, 5xx, a refused or broken connection and a time-out are
// tried again after kBackOffMs, kTries in all, each holding its place in
// flight meanwhile. Of an answer at most kMaxAnswer bytes are read. The
// network part (a plugin, see pushtransport.h) is loaded at the first push.

#include "core/clock.h"
#include "core/event.h"
#include "events/dropcount.h"
#include "events/pushtransport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QUrl>
#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace klaxor {

struct PushTarget {
    enum class Service { Ntfy, Gotify, Pushover, Json };

    // The target one line of the "push" key names; nullopt, with why, if it
    // is none of the forms.
    static std::optional<PushTarget> parse(const QString &text, QString *why = nullptr);

    QString serviceName() const;

    Service service = Service::Ntfy;
    QString shown;             // the text with its secrets as "***", for the log and the history
    QUrl endpoint;             // where requests go; it never holds a secret
    QByteArray authorization;  // the Authorization header, if any
    QString token;             // Gotify's and Pushover's application token
    QString user;              // Pushover's user key
    QStringList devices;       // Pushover's devices; empty for all
    std::optional<int> priority;
    QStringList secrets;
};

// "Klaxor: call from 01632 960123 JANE DOE", "Klaxor: paged (1#)", ...
QString pushTitle(const Event &event);
// line: the phone line the event is on, as the webhook names it.
PushRequest pushRequest(const PushTarget &target, const Event &event, const QString &line = {});

class Push : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxInFlight = 4;
    static constexpr int kMaxQueued = 100;
    static constexpr int kTries = 3;
    static constexpr qint64 kTimeoutMs = 10'000;
    static constexpr std::array<qint64, 2> kBackOffMs{1'000, 4'000};
    static constexpr qsizetype kPushoverMessageMax = 1024;
    static constexpr qsizetype kPushoverTitleMax = 250;

    explicit Push(Clock &clock, QObject *parent = nullptr);
    // What is in flight is abandoned; finish() first says so.
    ~Push() override;

    // The "push" key: one target a line; blank lines are skipped, and a line
    // that is no target is said once in the log.
    void setTargets(const QString &lines);
    // The "pushevents" key: event words, comma-separated.
    void setEvents(const QString &words);
    QString targetsText() const { return targetsText_; }
    QString eventsText() const { return eventsText_; }
    bool active() const { return !targets_.isEmpty(); }

    // Pushes the event to every target when its word is one of the events.
    void send(const Event &event, const QString &line = {});
    // At exit: says the drops not yet said and what will not be sent.
    void finish();

    // Where Pushover's requests go (tests).
    void setPushoverEndpoint(const QUrl &url) { pushoverEndpoint_ = url; }
    static QUrl defaultPushoverEndpoint();

    // For tests.
    int inFlight() const { return int(inFlight_.size()); }
    int queued() const { return int(queue_.size()); }
    // Requests on their way, neither answered nor timed out.
    int awaitingAnswer() const;
    // Requests handed to the network so far, each try counted.
    int posted() const { return posted_; }
    bool transportLoaded() const { return transport_ != nullptr; }

signals:
    // A push that failed, a target that is none, dropped pushes; never a secret.
    void logLine(const klaxor::Phrase &text);
    // The plugin that sends is missing or does not load: said once.
    void warning(const klaxor::Phrase &text);
    // Each push as it ends (word kPushWord): service, HTTP status, event, target.
    void pushed(const Event &line);

private:
    struct Job;
    void startQueued();
    void start(Job *job);
    void ended(Job *job, int status, const QString &error);
    void done(Job *job, const QString &status, const Phrase &failure = {});

    Clock &clock_;
    QString targetsText_;
    QString eventsText_;
    QList<std::shared_ptr<const PushTarget>> targets_;
    QStringList events_;
    QQueue<Job *> queue_;
    QList<Job *> inFlight_;
    DropCount *drops_;
    QUrl pushoverEndpoint_;
    std::unique_ptr<PushTransport> transport_;
    bool transportFailed_ = false;
    int posted_ = 0;
};

}  // namespace klaxor
