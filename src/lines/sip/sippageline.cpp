#include "lines/sip/sippageline.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/plugins.h"
#include "lines/sip/dtmf.h"
#include "lines/sip/sipline.h"
#include "lines/sip/sipoutcome.h"
#include "settings/keys.h"
#include "settings/store.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

constexpr const char *kContext = "klaxor::SipPageLine";

Phrase text(const char *source) { return Phrase::translated(kContext, source); }

Phrase cannotKey() { return text(QT_TRANSLATE_NOOP("klaxor::SipPageLine", "the message cannot be keyed on a call")); }

SipStackFactory *factory(Phrase *why) {
    static SipStackFactory *f = nullptr;
    if (f) return f;
    // Never unloaded: libre leaves a thread-key destructor behind.
    const PluginLoad load = loadPlugin(Plugin::Sip, KLAXOR_SIP_IID, QLibrary::PreventUnloadHint);
    f = qobject_cast<SipStackFactory *>(load.instance);
    if (!f) *why = load.why;
    return f;
}

PageResult::Reason reasonOf(SipOutcome::Kind kind) {
    switch (kind) {
    case SipOutcome::Kind::Busy: return PageResult::Reason::Busy;
    case SipOutcome::Kind::NoAnswer: return PageResult::Reason::NoAnswer;
    case SipOutcome::Kind::NotReachable: return PageResult::Reason::NotReachable;
    case SipOutcome::Kind::AuthenticationFailed: return PageResult::Reason::AuthFailed;
    case SipOutcome::Kind::Pending:
    case SipOutcome::Kind::Answered:
    case SipOutcome::Kind::Challenged:
    case SipOutcome::Kind::Failed: break;
    }
    return PageResult::Reason::Refused;
}

// The host a URI names: "sip:100@10.0.0.2:5062;transport=tcp" gives 10.0.0.2.
QString hostOf(QString uri) {
    uri = uri.section(u';', 0, 0).section(u'>', 0, 0);
    if (uri.startsWith(u"sip:"_s, Qt::CaseInsensitive)) uri = uri.mid(4);
    if (uri.startsWith(u"sips:"_s, Qt::CaseInsensitive)) uri = uri.mid(5);
    uri = uri.section(u'@', -1);
    if (uri.startsWith(u'[')) return uri.mid(1).section(u']', 0, 0);
    return uri.section(u':', 0, 0);
}

// The address this host reaches an IPv4 literal from, as the routing table
// says (a UDP socket connected sends nothing); empty for a name or none.
QString localAddressToward(const QString &host) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    if (inet_pton(AF_INET, host.toLatin1().constData(), &to.sin_addr) != 1) return {};
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    QString out;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&from), &len) == 0) {
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &from.sin_addr, text, sizeof text)) out = QString::fromLatin1(text);
    }
    ::close(fd);
    return out;
}

}  // namespace

// From the stack's thread to the line's, as queued calls; calls from a
// stack since stopped are dropped by their generation.
class SipPageLine::Sink final : public SipDialer::Sink {
public:
    Sink(SipPageLine *line, int generation) : line_(line), generation_(generation) {}
    void callEvent(quint64 call, const SipCallEvent &event) override {
        QPointer<SipPageLine> line = line_;
        const int generation = generation_;
        QMetaObject::invokeMethod(
            line_,
            [line, generation, call, event] {
                if (line && line->generation_ == generation) line->onEvent(call, event);
            },
            Qt::QueuedConnection);
    }
    void trace(const QString &line) override { qCDebug(lcSip).noquote() << "page:" << line; }

private:
    SipPageLine *line_;
    int generation_;
};

SipPageLine::Config SipPageLine::configFrom(SettingsStore &store) {
    Config config;
    config.stack = SipLine::configFrom(store).stack;
    // The calls' port is the SIP line's; pages go out from one of their own.
    config.stack.localPort = 0;
    config.stack.peers.clear();
    // The line's listening address is for calls that come in, not for where pages go.
    config.stack.localAddress.clear();
    config.dialTemplate = store.read(keys::sipdial.key()).trimmed();
    // Pages leave from the address that reaches where they go (the dial's
    // host, else the registrar's, else the account's), so that the offer
    // names one the far end can send to.
    {
        const QString toward = !config.dialTemplate.isEmpty()      ? config.dialTemplate
                               : !config.stack.registrar.isEmpty() ? config.stack.registrar
                                                                   : config.stack.aor;
        config.stack.localAddress = localAddressToward(hostOf(toward));
    }
    return config;
}

QString SipPageLine::target(const Config &config, const QString &number) {
    // What people write between digits goes; what a SIP user part cannot
    // carry, or a call cannot dial (a modem's W, @, !, a comma), refuses.
    QString digits = number;
    digits.remove(QRegularExpression(u"[\\s\\-()./]"_s));
    static const QRegularExpression dialable(u"^\\+?[0-9*#]+$"_s);
    if (!dialable.match(digits).hasMatch()) return {};
    digits.replace(u"#"_s, u"%23"_s);
    QString tmpl = config.dialTemplate;
    if (tmpl.isEmpty()) {
        // The registrar's host and port, else the address of record's domain.
        QString host = config.stack.registrar.isEmpty() ? config.stack.aor.section(u'@', 1)
                                                        : config.stack.registrar.section(u':', 1);
        host = host.section(u';', 0, 0).section(u'>', 0, 0).trimmed();
        if (host.isEmpty()) return {};
        tmpl = u"sip:{number}@"_s + host;
    }
    if (!tmpl.contains(u"{number}"_s)) return {};
    if (!tmpl.startsWith(u"sip:"_s, Qt::CaseInsensitive) && !tmpl.startsWith(u"sips:"_s, Qt::CaseInsensitive))
        tmpl.prepend(u"sip:"_s);
    return tmpl.replace(u"{number}"_s, digits);
}

SipPageLine::SipPageLine(Clock &clock, QObject *parent)
    : PageLine(parent), clock_(clock), dialTimer_(clock.createTimer(this)), pauseTimer_(clock.createTimer(this)),
      keysTimer_(clock.createTimer(this)), mediaTimer_(clock.createTimer(this)), hangUpTimer_(clock.createTimer(this)) {
    for (Timer *t : {dialTimer_, pauseTimer_, keysTimer_, hangUpTimer_}) t->setSingleShot(true);
    mediaTimer_->setSingleShot(false);
    connect(dialTimer_, &Timer::timeout, this, [this] {
        if (order_.kind == PageOrder::Kind::Phone) {
            // Rung for its time: the phone mode's page made.
            made_ = true;
            emit stepped(Step::Made);
            hangUp({});
            return;
        }
        const SipOutcome o = SipOutcome::noAnswer();
        fail(reasonOf(o.kind), o.reason());
    });
    connect(pauseTimer_, &Timer::timeout, this, &SipPageLine::keyNow);
    connect(keysTimer_, &Timer::timeout, this, [this] {
        made_ = true;
        emit stepped(Step::Made);
        hangUp({});
    });
    connect(mediaTimer_, &Timer::timeout, this, &SipPageLine::sendDue);
    connect(hangUpTimer_, &Timer::timeout, this, &SipPageLine::down);
}

SipPageLine::~SipPageLine() {
    blockSignals(true);
    close();
}

bool SipPageLine::open(const Config &config) {
    close();
    config_ = config;
    notOpen_.clear();
    Phrase why;
    SipStackFactory *f = factory(&why);
    if (f) {
        ++generation_;
        sink_ = std::make_unique<Sink>(this, generation_);
        dialer_.reset(f->createDialer(sink_.get()));
        if (!dialer_) why = text(QT_TRANSLATE_NOOP("klaxor::SipPageLine", "the SIP plugin makes no calls"));
    }
    if (dialer_) {
        SipSettings settings = config_.stack;
        settings.trace = lcSip().isDebugEnabled();
        QString failed;
        if (dialer_->start(settings, &failed)) return true;
        why = Phrase(failed);
        dialer_.reset();
    }
    sink_.reset();
    // Said by whoever opened it; every order refused with it meanwhile.
    notOpen_ = said(Said::SipNotStarted).arg(why);
    return false;
}

void SipPageLine::close() {
    if (state_ != State::Idle && !finishedSent_) {
        finishedSent_ = true;
        emit finished({PageResult::Reason::Closed, 0, text(QT_TRANSLATE_NOOP("klaxor::SipPageLine", "closed")), made_});
    }
    // Waits a bounded time for the BYE's or CANCEL's answer.
    if (dialer_) dialer_->stop();
    dialer_.reset();
    sink_.reset();
    ++generation_;
    const bool held = state_ != State::Idle;
    stopTimers();
    hangUpTimer_->stop();
    state_ = State::Idle;
    if (held) emit freed();
}

QString SipPageLine::kind() const { return u"sip"_s; }

Phrase SipPageLine::refusal() const {
    if (!dialer_)
        return notOpen_.isEmpty() ? text(QT_TRANSLATE_NOOP("klaxor::SipPageLine", "no SIP line set")) : notOpen_;
    if (state_ != State::Idle) return text(QT_TRANSLATE_NOOP("klaxor::SipPageLine", "the SIP line is paging"));
    return {};
}

void SipPageLine::start(const PageOrder &order) {
    const Phrase refused = refusal();
    if (!refused.isEmpty()) {
        refuse({PageResult::Reason::Closed, 0, refused, false});
        return;
    }
    order_ = order;
    // A test keys "123" 10 s after the answer, unless the order says otherwise.
    if (order_.kind == PageOrder::Kind::Test) {
        if (order_.message.isEmpty()) order_.message = QString::fromLatin1(kTestKeys);
        if (order_.pauseSeconds <= 0) order_.pauseSeconds = double(kTestPauseMs) / 1000;
    }
    if (order_.kind == PageOrder::Kind::Text) {
        refuse({PageResult::Reason::NotSent, 0,
                text(QT_TRANSLATE_NOOP("klaxor::SipPageLine", "a SIP line sends no texts")), false});
        return;
    }
    const QString uri = target(config_, order_.number);
    if (uri.isEmpty()) {
        refuse({PageResult::Reason::InvalidNumber, 0, said(Said::InvalidNumber), false});
        return;
    }
    // A phone's test only rings it, as a page to a phone does.
    if (order_.kind == PageOrder::Kind::PhoneTest) order_.kind = PageOrder::Kind::Phone;
    if (order_.kind != PageOrder::Kind::Phone && !dtmf::keys(order_.message)) {
        refuse({PageResult::Reason::InvalidNumber, 0, cannotKey(), false});
        return;
    }
    ++call_;
    finishedSent_ = false;
    made_ = false;
    asEvents_ = false;
    rung_ = false;
    packetsSent_ = 0;
    answer_.reset();
    plan_.reset();
    state_ = State::Dialling;
    emit stepped(Step::Dialling);
    SipDialOrder dial;
    dial.target = uri;
    dial.from = config_.stack.aor;
    dial.authUser = config_.stack.authUser;
    dial.password = config_.stack.password;
    const quint64 session = QRandomGenerator::global()->bounded(1u << 30);
    dial.offer = [session](const QString &address, quint16 port) { return sdp::offer(address, port, session, 1); };
    qCDebug(lcSip).noquote() << "page: dialling" << uri;
    dialer_->dial(call_, dial);
    // Phone mode: rung for its seconds, then cancelled; else the dial's time-out.
    dialTimer_->start(order_.kind == PageOrder::Kind::Phone ? qint64(order_.ringSeconds * 1000)
                                                            : SipOutcome::kDialTimeoutMs);
}

void SipPageLine::refuse(const PageResult &result) {
    // Told from the loop, as every outcome is: never from within start();
    // the line, never taken, is free again at once.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            emit finished(result);
            emit freed();
        },
        Qt::QueuedConnection);
}

void SipPageLine::release() {
    if (state_ == State::Idle || state_ == State::HangingUp) return;
    hangUp({PageResult::Reason::Cancelled, 0, text(QT_TRANSLATE_NOOP("klaxor::SipPageLine", "cancelled")), made_});
}

void SipPageLine::onEvent(quint64 call, const SipCallEvent &event) {
    if (call != call_) return;
    switch (event.kind) {
    case SipCallEvent::Kind::Progress:
        if (event.status > 100) rung_ = true;
        return;
    case SipCallEvent::Kind::Answered:
        if (state_ == State::Dialling) answered(event.body);
        return;
    case SipCallEvent::Kind::Closed: {
        if (state_ == State::HangingUp || state_ == State::Idle) return;
        if (state_ != State::Dialling) {
            // The far end hung up, or the call broke, before the keys were all out.
            fail(PageResult::Reason::NoCarrier,
                 text(QT_TRANSLATE_NOOP("klaxor::SipPageLine", "the call ended before the message was keyed")));
            return;
        }
        if (event.status == 0) {
            fail(PageResult::Reason::NotReachable,
                 text(QT_TRANSLATE_NOOP("klaxor::SipPageLine", "not reached (%1)"))
                     .arg(QString::fromLocal8Bit(strerror(event.error ? event.error : EIO))));
            return;
        }
        // The stack answers a first 401 or 407 itself: one reaching here is a refusal.
        const SipOutcome o = SipOutcome::of(event.status, event.phrase, true);
        fail(reasonOf(o.kind), o.reason(), event.status);
        return;
    }
    case SipCallEvent::Kind::Gone:
        if (state_ == State::HangingUp) {
            down();
        } else if (state_ != State::Idle) {
            // Gone with no hang-up asked: the call failed on its own.
            fail(PageResult::Reason::NotSent, said(Said::NoReply));
            down();
        }
        return;
    }
}

void SipPageLine::answered(const QByteArray &body) {
    dialTimer_->stop();
    if (order_.kind == PageOrder::Kind::Phone) {
        // Someone took the phone: it has rung, and the call ends.
        made_ = true;
        emit stepped(Step::Made);
        hangUp({});
        return;
    }
    const sdp::Answer answer = sdp::readAnswer(body);
    answer_ = answer;
    // A stream held (RFC 3264's 0.0.0.0) takes nothing either.
    const bool held = answer.address == u"0.0.0.0"_s || answer.address == u"::"_s;
    if (!answer.ok() || !answer.receives || answer.address.isEmpty() || held) {
        fail(PageResult::Reason::Refused, text(QT_TRANSLATE_NOOP("klaxor::SipPageLine", "the answer takes no audio")));
        return;
    }
    RtpPlan::Setup setup;
    setup.law = answer.law;
    // Events where the answer takes them; the message, known for sure only
    // as it is keyed, may still go in the audio then.
    setup.eventPayloadType = answer.takesEvents() ? answer.eventPayloadType : -1;
    setup.packetMs = answer.packetMs;
    setup.firstTimestamp = QRandomGenerator::global()->generate();
    const qint64 now = clock_.elapsedMs();
    plan_.emplace(setup, now);
    qCDebug(lcSip).noquote() << "page: answered, media to" << answer.address << answer.port
                             << (plan_->keysEvents() ? "as telephone events" : "as tones");
    state_ = State::Pausing;
    emit stepped(Step::Answered);
    sendDue();
    mediaTimer_->start(plan_->setup().packetMs, plan_->setup().packetMs);
    pauseTimer_->start(qint64(order_.pauseSeconds * 1000));
}

void SipPageLine::keyNow() {
    if (state_ != State::Pausing || !plan_ || !answer_) return;
    const qint64 now = clock_.elapsedMs();
    // A page's message is made as it is keyed (a time, a counter).
    const QString message = order_.kind == PageOrder::Kind::Message ? messageFor(order_) : order_.message;
    if (!dtmf::keys(message)) {
        fail(PageResult::Reason::InvalidNumber, cannotKey());
        return;
    }
    if (plan_->keysEvents() && !answer_->keysAsEvents(message)) {
        // A key the far end's events leave out: the stream goes on from
        // here with the keys in the audio, its timestamps running on.
        RtpPlan::Setup setup = plan_->setup();
        const qint64 next = plan_->nextDueMs();
        setup.eventPayloadType = -1;
        setup.firstTimestamp += quint32(plan_->samplesSent());
        plan_.emplace(setup, next);
    }
    asEvents_ = plan_->keysEvents();
    state_ = State::Keying;
    plan_->key(message, now);
    const qint64 ends = plan_->keyingEndsMs();
    keysTimer_->start(std::max<qint64>(0, ends - now) + kAfterKeysMs);
}

void SipPageLine::sendDue() {
    if (!plan_ || !dialer_ || !answer_) return;
    const QList<RtpPacket> packets = plan_->take(clock_.elapsedMs());
    if (packets.isEmpty()) return;
    packetsSent_ += packets.size();
    dialer_->send(call_, answer_->address, answer_->port, packets);
}

void SipPageLine::fail(PageResult::Reason reason, const Phrase &said, int code) { hangUp({reason, code, said, made_}); }

void SipPageLine::hangUp(const PageResult &result) {
    if (state_ == State::Idle || state_ == State::HangingUp) return;
    stopTimers();
    state_ = State::HangingUp;
    emit stepped(Step::HangingUp);
    if (dialer_) dialer_->hangUp(call_);
    hangUpTimer_->start(kHangUpWaitMs);
    if (!finishedSent_) {
        finishedSent_ = true;
        PageResult r = result;
        r.made = r.made || made_;
        emit finished(r);
    }
}

void SipPageLine::down() {
    if (state_ == State::Idle) return;
    stopTimers();
    hangUpTimer_->stop();
    plan_.reset();
    state_ = State::Idle;
    emit freed();
}

void SipPageLine::stopTimers() {
    dialTimer_->stop();
    pauseTimer_->stop();
    keysTimer_->stop();
    mediaTimer_->stop();
}

}  // namespace klaxor
