#include "push.h"

#include "core/logging.h"
#include "core/said.h"
#include "core/version.h"
#include "settings/secrets.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <algorithm>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

// Events that need a person: pushed with the service's high priority. An
// all-clear is not one.
bool urgent(const Event &event) {
    return event.word != u"incoming" && event.word != u"paged" && event.word != u"modem-back";
}

QString decoded(const QString &part) { return QUrl::fromPercentEncoding(part.toUtf8()); }

QByteArray basic(const QString &userInfo) {
    const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
    const QString user = decoded(userInfo.left(colon));
    const QString password = colon < 0 ? QString() : decoded(userInfo.mid(colon + 1));
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

// "HOST[:PORT]" as the URL's, or false.
bool setHost(QUrl &url, const QString &hostPort) {
    QString host = hostPort;
    int port = -1;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && !host.endsWith(QLatin1Char(']'))) {
        bool ok = false;
        port = host.mid(colon + 1).toInt(&ok);
        if (!ok || port < 1 || port > 65535) return false;
        host.truncate(colon);
    }
    if (host.isEmpty()) return false;
    url.setHost(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    url.setPort(port);
    return true;
}

// A control character in a header or the request line would end it there
// and start another: "TOKEN%0D%0AX-Injected: yes".
bool controlFree(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

// ?priority= as a number in min..max or one of the service's names.
std::optional<int> priorityFrom(const QString &query, int min, int max,
                                std::initializer_list<std::pair<QStringView, int>> names, bool *ok) {
    *ok = true;
    const QString text = QUrlQuery(query).queryItemValue(u"priority"_s, QUrl::FullyDecoded).trimmed().toLower();
    if (text.isEmpty()) return std::nullopt;
    bool number = false;
    const int v = text.toInt(&number);
    if (number && v >= min && v <= max) return v;
    for (const auto &[name, value] : names)
        if (text == name) return value;
    *ok = false;
    return std::nullopt;
}

// A header value in RFC 2047 where it is not plain ASCII (ntfy reads both).
QByteArray headerText(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    bool plain = true;
    for (const char c : utf8) plain = plain && c >= 0x20 && c < 0x7f;
    return plain ? utf8 : "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

// At most max characters, never half a surrogate pair.
QString cut(const QString &text, qsizetype max) {
    if (text.size() <= max) return text;
    qsizetype n = max;
    if (text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

QString firstLower(QString text) {
    // "Gave up ..." reads "gave up ...", but "COM1 ..." keeps its case.
    if (text.size() > 1 && text.at(0).isUpper() && !text.at(1).isUpper()) text[0] = text.at(0).toLower();
    return text;
}

// In the user's language: the phone's user reads it (the JSON target,
// read by scripts, takes the English).
QString bodyText(const Event &event) {
    const QString title = pushTitle(event);
    return event.text.isEmpty() ? title : event.shownText();
}

}  // namespace

QString PushTarget::serviceName() const {
    switch (service) {
    case Service::Ntfy: return u"ntfy"_s;
    case Service::Gotify: return u"gotify"_s;
    case Service::Pushover: return u"pushover"_s;
    case Service::Json: return u"json"_s;
    }
    return {};
}

std::optional<PushTarget> PushTarget::parse(const QString &text, QString *why) {
    const auto fail = [why](const QString &reason) -> std::optional<PushTarget> {
        if (why) *why = reason;
        return std::nullopt;
    };
    const secrets::TargetParts parts = secrets::splitTarget(text);
    PushTarget target;
    target.shown = secrets::maskTarget(text);
    target.secrets = secrets::ofTarget(text);
    const QString &scheme = parts.scheme;
    const bool tls = scheme.endsWith(QLatin1Char('s')) && scheme != u"pover";
    QUrl &url = target.endpoint;
    url.setScheme(tls ? u"https"_s : u"http"_s);
    QStringList segments = parts.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString &segment : segments) segment = decoded(segment);
    bool priorityOk = true;

    if (scheme == u"ntfy" || scheme == u"ntfys") {
        target.service = Service::Ntfy;
        // "ntfy://TOPIC" is a topic on the public server.
        if (segments.isEmpty() && !parts.host.isEmpty() && parts.userInfo.isEmpty()) {
            segments = {decoded(parts.host)};
            url.setScheme(u"https"_s);
            url.setHost(u"ntfy.sh"_s);
        } else if (!setHost(url, parts.host)) {
            return fail(said(Said::PushNoHost));
        }
        if (segments.size() != 1) return fail(said(Said::PushNotOneTopic));
        url.setPath(u"/"_s + segments.first());
        if (parts.userInfo.contains(QLatin1Char(':')))
            target.authorization = basic(parts.userInfo);
        else if (!parts.userInfo.isEmpty())
            target.authorization = "Bearer " + decoded(parts.userInfo).toUtf8();
        target.priority = priorityFrom(
            parts.query, 1, 5, {{u"min", 1}, {u"low", 2}, {u"default", 3}, {u"high", 4}, {u"max", 5}}, &priorityOk);
    } else if (scheme == u"gotify" || scheme == u"gotifys") {
        target.service = Service::Gotify;
        if (!setHost(url, parts.host)) return fail(said(Said::PushNoHost));
        if (segments.isEmpty()) return fail(said(Said::PushNoAppToken));
        target.token = segments.takeLast();
        url.setPath(u"/"_s + (segments + QStringList{u"message"_s}).join(QLatin1Char('/')));
        target.priority = priorityFrom(
            parts.query, 0, 10, {{u"low", 1}, {u"moderate", 3}, {u"normal", 5}, {u"high", 8}, {u"emergency", 10}},
            &priorityOk);
    } else if (scheme == u"pover") {
        target.service = Service::Pushover;
        target.user = decoded(parts.userInfo);
        target.token = decoded(parts.host);
        if (target.user.isEmpty() || target.token.isEmpty()) return fail(said(Said::PushNoUserOrToken));
        target.devices = segments;
        url = Push::defaultPushoverEndpoint();
        target.priority = priorityFrom(
            parts.query, -2, 2, {{u"low", -2}, {u"moderate", -1}, {u"normal", 0}, {u"high", 1}, {u"emergency", 2}},
            &priorityOk);
    } else if (scheme == u"json" || scheme == u"jsons") {
        target.service = Service::Json;
        if (!setHost(url, parts.host)) return fail(said(Said::PushNoHost));
        url.setPath(u"/"_s + segments.join(QLatin1Char('/')));
        if (!parts.userInfo.isEmpty()) target.authorization = basic(parts.userInfo);
    } else {
        return fail(said(Said::PushUnknownScheme));
    }
    if (!priorityOk) return fail(said(Said::PushNoSuchPriority));
    bool clean = controlFree(decoded(parts.userInfo)) && controlFree(decoded(parts.host)) &&
                 controlFree(target.token) && controlFree(target.user);
    for (const QString &segment : std::as_const(segments)) clean = clean && controlFree(segment);
    for (const QString &device : std::as_const(target.devices)) clean = clean && controlFree(device);
    if (!clean) return fail(said(Said::PushControlCharacter));
    if (!url.isValid()) return fail(said(Said::PushNotAUrl));
    return target;
}

QString pushTitle(const Event &event) {
    // A call's title is the push's own, not the log's "Call recieved".
    if (event.word == u"incoming" || event.word == u"call") {
        // The caller and name as caller ID gave them; the text leads with "Call recieved".
        // The number as the body and the log show it.
        const QString caller = event.shown.isEmpty() ? event.caller : event.shown;
        const QString who = QStringList{caller, event.name}.join(QLatin1Char(' ')).trimmed();
        return who.isEmpty() ? Push::tr("Klaxor: call") : Push::tr("Klaxor: call from %1").arg(who);
    }
    if (event.word == u"paged") {
        return event.message.isEmpty() ? Push::tr("Klaxor: paged") : Push::tr("Klaxor: paged (%1)").arg(event.message);
    }
    if (event.text.isEmpty()) return Push::tr("Klaxor: %1").arg(event.word);
    // German keeps its nouns' capitals: only the English is lowered.
    const QString text = event.shownText() == event.text ? firstLower(event.text) : event.shownText();
    return Push::tr("Klaxor: %1").arg(text);
}

PushRequest pushRequest(const PushTarget &target, const Event &event, const QString &line) {
    PushRequest request;
    request.url = target.endpoint;
    const bool high = urgent(event);
    const QString title = pushTitle(event);
    const QString message = bodyText(event);
    request.headers.emplaceBack("User-Agent", QByteArray("Klaxor/") + kVersion);
    if (!target.authorization.isEmpty()) request.headers.emplaceBack("Authorization", target.authorization);
    switch (target.service) {
    case PushTarget::Service::Ntfy: {
        const QByteArray tags = event.word == u"incoming"     ? "telephone_receiver"
                                : event.word == u"paged"      ? "pager"
                                : event.word == u"modem-back" ? "white_check_mark"
                                                              : "warning";
        request.headers.emplaceBack("Content-Type", "text/plain; charset=utf-8");
        request.headers.emplaceBack("Title", headerText(title));
        request.headers.emplaceBack("Priority", QByteArray::number(target.priority.value_or(high ? 4 : 3)));
        request.headers.emplaceBack("Tags", tags);
        request.body = message.toUtf8();
        break;
    }
    case PushTarget::Service::Gotify: {
        request.headers.emplaceBack("Content-Type", "application/json");
        request.headers.emplaceBack("X-Gotify-Key", target.token.toUtf8());
        const QJsonObject body{
            {u"title"_s, title}, {u"message"_s, message}, {u"priority"_s, target.priority.value_or(high ? 8 : 5)}};
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        break;
    }
    case PushTarget::Service::Pushover: {
        request.headers.emplaceBack("Content-Type", "application/x-www-form-urlencoded");
        const int priority = target.priority.value_or(high ? 1 : 0);
        QUrlQuery form;
        const auto add = [&form](const QString &key, const QString &value) {
            // QUrlQuery leaves "+" and "&" as they are; a form must not.
            form.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        };
        add(u"token"_s, target.token);
        add(u"user"_s, target.user);
        add(u"title"_s, cut(title, Push::kPushoverTitleMax));
        add(u"message"_s, cut(message, Push::kPushoverMessageMax));
        add(u"priority"_s, QString::number(priority));
        if (priority == 2) {
            // What the emergency priority requires: again every minute, for an hour.
            add(u"retry"_s, u"60"_s);
            add(u"expire"_s, u"3600"_s);
        }
        if (!target.devices.isEmpty()) add(u"device"_s, target.devices.join(QLatin1Char(',')));
        request.body = form.query(QUrl::FullyEncoded).toLatin1();
        break;
    }
    case PushTarget::Service::Json: {
        request.headers.emplaceBack("Content-Type", "application/json");
        const QJsonObject body{{u"event"_s, event.word},
                               {u"time"_s, isoTime(event.time)},
                               {u"text"_s, event.text},
                               {u"message"_s, event.message},
                               {u"caller"_s, aboutACall(event.word) ? event.caller : QString()},
                               {u"name"_s, aboutACall(event.word) ? event.name : QString()},
                               {u"line"_s, line}};
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        break;
    }
    }
    return request;
}

struct Push::Job {
    std::shared_ptr<const PushTarget> target;
    Event event;
    PushRequest request;
    int tries = 0;
    quint64 reply = 0;       // while one is on its way
    Timer *timer = nullptr;  // the time-out, then the back-off
    bool timedOut = false;
};

Push::Push(Clock &clock, QObject *parent)
    : QObject(parent), clock_(clock), drops_(new DropCount(clock, this)), pushoverEndpoint_(defaultPushoverEndpoint()) {
    connect(drops_, &DropCount::report, this,
            [this](int count) { emit logLine(said(Said::PushQueueFull).arg(count)); });
}

Push::~Push() {
    // The transport goes first, and with it every answer still to come.
    transport_.reset();
    for (Job *job : std::as_const(inFlight_)) {
        delete job->timer;
        delete job;
    }
    qDeleteAll(queue_);
}

QUrl Push::defaultPushoverEndpoint() { return QUrl(u"https://api.pushover.net/1/messages.json"_s); }

void Push::setTargets(const QString &lines) {
    if (lines == targetsText_) return;
    targetsText_ = lines;
    targets_.clear();
    for (const QString &line : lines.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) continue;
        QString why;
        if (const std::optional<PushTarget> target = PushTarget::parse(line, &why))
            targets_.append(std::make_shared<const PushTarget>(*target));
        else
            emit logLine(said(Said::PushTargetNotUnderstood).arg(why, secrets::maskTarget(line)));
    }
}

void Push::setEvents(const QString &words) {
    eventsText_ = words;
    events_.clear();
    for (const QString &word : words.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!word.trimmed().isEmpty()) events_.append(word.trimmed());
}

void Push::send(const Event &event, const QString &line) {
    if (targets_.isEmpty() || !events_.contains(event.word)) return;
    for (const auto &target : std::as_const(targets_)) {
        auto *job = new Job{target, event, pushRequest(*target, event, line)};
        if (target->service == PushTarget::Service::Pushover) job->request.url = pushoverEndpoint_;
        queue_.enqueue(job);
        if (queue_.size() > kMaxQueued) {
            delete queue_.dequeue();
            drops_->dropped();
        }
    }
    startQueued();
}

void Push::finish() {
    drops_->flush();
    const int left = int(queue_.size() + inFlight_.size());
    if (left > 0) emit logLine(said(Said::PushesNotSent).arg(left));
    qDeleteAll(queue_);
    queue_.clear();
}

int Push::awaitingAnswer() const {
    return int(std::count_if(inFlight_.begin(), inFlight_.end(),
                             [](const Job *job) { return job->reply != 0 && !job->timedOut; }));
}

void Push::startQueued() {
    while (inFlight_.size() < kMaxInFlight && !queue_.isEmpty()) {
        Job *job = queue_.dequeue();
        inFlight_.append(job);
        job->timer = clock_.createTimer(nullptr);
        job->timer->setSingleShot(true);
        start(job);
    }
}

void Push::start(Job *job) {
    // Loaded at the first push only: a Klaxor that pushes nothing never
    // maps the network library.
    if (!transport_ && !transportFailed_) {
        Phrase why;
        transport_ = loadPushTransport(&why);
        transportFailed_ = transport_ == nullptr;
        // Once: no push is sent while the program runs.
        if (transportFailed_) emit warning(said(Said::PushCannotSend).arg(why));
    }
    if (!transport_) return done(job, u"failed"_s);
    ++job->tries;
    job->timedOut = false;
    job->timer->disconnect(this);
    connect(job->timer, &Timer::timeout, this, [this, job] {
        job->timedOut = true;
        transport_->abort(job->reply);
    });
    job->reply =
        transport_->post(job->request, [this, job](int status, const QString &error) { ended(job, status, error); });
    ++posted_;
    job->timer->start(kTimeoutMs);
}

void Push::ended(Job *job, int status, const QString &error) {
    job->timer->stop();
    job->reply = 0;
    if (!job->timedOut && status >= 200 && status < 300) return done(job, QString::number(status));
    // A server being restarted refuses, resets or says nothing for a
    // while: those are tried again as a 429 or 5xx is.
    const bool again = job->timedOut || status == kPushTransient || status == 429 || (status >= 500 && status < 600);
    if (again && job->tries < kTries) {
        job->timer->disconnect(this);
        connect(job->timer, &Timer::timeout, this, [this, job] { start(job); });
        job->timer->start(kBackOffMs[size_t(job->tries - 1)]);
        return;
    }
    Phrase failure = job->timedOut ? said(Said::PushNoAnswer, kTimeoutMs / 1000).arg(kTimeoutMs / 1000)
                     : status > 0  ? said(Said::PushHttpStatus).arg(status)
                                   : Phrase(error);
    if (failure.isEmpty()) failure = said(Said::PushHttpStatus).arg(status);
    if (job->tries > 1) failure = said(Said::PushAfterTries).arg(failure).arg(job->tries);
    const QString shownStatus = job->timedOut ? u"timeout"_s : status > 0 ? QString::number(status) : u"failed"_s;
    done(job, shownStatus, failure);
}

void Push::done(Job *job, const QString &status, const Phrase &failure) {
    const PushTarget &target = *job->target;
    if (!failure.isEmpty()) {
        const Phrase line = said(Said::PushFailed).arg(target.shown, failure);
        emit logLine(
            Phrase(secrets::scrub(line.source(), target.secrets), secrets::scrub(line.shown(), target.secrets)));
    }
    qCDebug(lcEvents) << "push" << target.serviceName() << status << job->event.word << target.shown;
    emit pushed(Event{kPushWord.toString(), clock_.now(),
                      QStringList{target.serviceName(), status, job->event.word, target.shown}.join(QLatin1Char(' '))});
    inFlight_.removeOne(job);
    // It may be the timer whose time-out ended the job.
    job->timer->deleteLater();
    delete job;
    startQueued();
}

}  // namespace klaxor
