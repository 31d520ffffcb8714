#include "sipline.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/plugins.h"
#include "settings/keys.h"
#include "settings/store.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kFirstRetryMs = 1000;
constexpr qint64 kLastRetryMs = 60000;
constexpr qint64 kNotCallsEveryMs = 60000;

SipStackFactory *&factory() {
    static SipStackFactory *f = nullptr;
    return f;
}

QString withScheme(QString uri) {
    uri = uri.trimmed();
    if (uri.isEmpty() || uri.startsWith(u"sip:"_s, Qt::CaseInsensitive) ||
        uri.startsWith(u"sips:"_s, Qt::CaseInsensitive))
        return uri;
    return u"sip:"_s + uri;
}

}  // namespace

// From the stack's thread to the line's, as queued calls; calls from a
// stack that has since been stopped are dropped by their generation.
class SipLine::Sink final : public SipStack::Sink {
public:
    Sink(SipLine *line, int generation) : line_(line), generation_(generation) {}
    void registration(SipStack::Registration state, int code, const QString &why) override {
        post([=](SipLine *l) { l->onRegistration(state, code, why); });
    }
    void callBegan(const SipCaller &caller) override {
        post([=](SipLine *l) { l->onCallBegan(caller); });
    }
    void callEnded(const QString &callId, SipStack::Ended how, int cause, const QString &reason) override {
        post([=](SipLine *l) { l->onCallEnded(callId, how, cause, reason); });
    }
    void refused(SipStack::Refused why, const QString &from) override {
        post([=](SipLine *l) { l->onRefused(why, from); });
    }
    void alive() override {
        post([](SipLine *l) { l->keepAliveOut_ = false; });
    }
    // Logged on the line's thread, not the stack's: a QDebug owns a QObject,
    // which makes Qt adopt the thread it is made on, and what Qt keeps for
    // an adopted thread is not always freed when the thread ends.
    void trace(const QString &line) override {
        if (!lcSip().isDebugEnabled()) return;
        QMetaObject::invokeMethod(
            line_, [line] { qCDebug(lcSip).noquote() << line; }, Qt::QueuedConnection);
    }

private:
    template <typename F>
    void post(F f) {
        QPointer<SipLine> line = line_;
        const int generation = generation_;
        QMetaObject::invokeMethod(
            line_,
            [line, generation, f] {
                if (line && line->generation_ == generation) f(line.data());
            },
            Qt::QueuedConnection);
    }
    SipLine *line_;
    int generation_;
};

SipLine::Config SipLine::configFrom(SettingsStore &store) {
    Config config;
    SipSettings &s = config.stack;
    s.aor = withScheme(store.read(keys::sip.key()));
    if (s.aor.isEmpty()) return config;
    s.authUser = store.read(keys::sipuser.key()).trimmed();
    s.password = store.read(keys::sippassword.key());
    s.registrar = withScheme(store.read(keys::sipregistrar.key()));
    const QString transport = store.read(keys::siptransport.key()).trimmed().toLower();
    s.transport = transport == u"tcp"_s   ? SipSettings::Transport::Tcp
                  : transport == u"tls"_s ? SipSettings::Transport::Tls
                                          : SipSettings::Transport::Udp;
    s.localPort = keys::sipport.integerOr(store.read(keys::sipport.key()));
    s.peers = store.read(keys::sippeers.key()).split(QRegularExpression(u"[,;\\s]+"_s), Qt::SkipEmptyParts);
    s.caFile = store.read(keys::sipca.key()).trimmed();
    if (!s.registrar.isEmpty()) s.contactUser = contactUser(store);
    // Direct calls come to the line's own address: one written as a numeric
    // address is the one listened on, else every address is.
    if (s.registrar.isEmpty()) {
        static const QRegularExpression ipv4(u"^\\d{1,3}(\\.\\d{1,3}){3}$"_s);
        const QString host = s.aor.section(u'@', 1).section(u';', 0, 0);
        if (host.startsWith(u'['))
            s.localAddress = host.section(u']', 0, 0).mid(1);
        else if (ipv4.match(host.section(u':', 0, 0)).hasMatch())
            s.localAddress = host.section(u':', 0, 0);
    }
    config.declineSecs = keys::sipdecline.integerOr(store.read(keys::sipdecline.key()));
    config.keepAliveSecs = keys::sipkeepalive.integerOr(store.read(keys::sipkeepalive.key()));
    return config;
}

QString SipLine::contactUser(SettingsStore &store) {
    const QString group = u"Sip"_s;
    const QString key = u"contact"_s;
    QString kept = QString::fromLatin1(store.groupValue(group, key));
    if (!kept.isEmpty()) return kept;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString made = u"k"_s;
    for (int i = 0; i < 20; ++i)
        made += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))]);
    store.saveGroupValue(group, key, made.toLatin1());
    return made;
}

SipLine::SipLine(Clock &clock, QObject *parent)
    : QObject(parent), clock_(clock), retryTimer_(clock.createTimer(this)), keepAliveTimer_(clock.createTimer(this)),
      notCallTimer_(clock.createTimer(this)) {
    qRegisterMetaType<SipCaller>();
    retryTimer_->setSingleShot(true);
    notCallTimer_->setSingleShot(true);
    keepAliveTimer_->setCoarse(true);
    connect(retryTimer_, &Timer::timeout, this, [this] {
        retryDueAt_ = -1;
        if (stack_) stack_->registerAgain();
    });
    connect(keepAliveTimer_, &Timer::timeout, this, &SipLine::sendKeepAlive);
    connect(notCallTimer_, &Timer::timeout, this, [this] {
        if (notCallsUnsaid_ > 0) sayNotCalls();
    });
}

SipLine::~SipLine() {
    // Its listeners may be gone already.
    blockSignals(true);
    stop();
}

bool SipLine::loadPlugin() {
    if (factory()) return true;
    // Never unloaded: libre leaves a thread-key destructor behind.
    const PluginLoad load = klaxor::loadPlugin(Plugin::Sip, KLAXOR_SIP_IID, QLibrary::PreventUnloadHint);
    factory() = qobject_cast<SipStackFactory *>(load.instance);
    if (!factory()) say(said(Said::SipNotStarted).arg(load.why));
    return factory();
}

bool SipLine::start(const Config &config) {
    stop();
    config_ = config;
    if (config_.stack.aor.isEmpty()) return false;
    if (!loadPlugin()) return false;
    ++generation_;
    sink_ = std::make_unique<Sink>(this, generation_);
    stack_.reset(factory()->create(sink_.get()));
    config_.stack.trace = lcSip().isDebugEnabled();
    QString why;
    if (!stack_->start(config_.stack, &why)) {
        stack_.reset();
        sink_.reset();
        say(said(Said::SipNotStarted).arg(why));
        return false;
    }
    backoffMs_ = kFirstRetryMs;
    notCalls_ = 0;
    notCallsUnsaid_ = 0;
    authSaid_ = false;
    lost_ = false;
    if (config_.stack.registrar.isEmpty()) {
        const QString peers = config_.stack.peers.isEmpty() ? u"-"_s : config_.stack.peers.join(u", "_s);
        say(said(Said::SipListening).arg(peers).arg(config_.stack.localPort));
        setHealth(Health::Listening, 0, {});
    } else {
        setHealth(Health::Starting, 0, {});
    }
    return true;
}

void SipLine::stop() {
    if (stack_) stack_->stop();
    stack_.reset();
    sink_.reset();
    ++generation_;
    retryTimer_->stop();
    retryDueAt_ = -1;
    keepAliveTimer_->stop();
    notCallTimer_->stop();
    const QStringList ringing = calls_.keys();
    for (const QString &id : ringing) endRinging(id, Ended::Stopped);
    if (health_ != Health::Off) setHealth(Health::Off, 0, {});
}

qint64 SipLine::retryDueMs() const { return retryTimer_->isActive() ? retryDueAt_ : -1; }

void SipLine::setHealth(Health health, int code, const QString &why) {
    if (health == health_ && code == healthCode_) return;
    health_ = health;
    healthCode_ = code;
    emit healthChanged(health, code, why);
}

void SipLine::onRegistration(SipStack::Registration state, int code, const QString &why) {
    switch (state) {
    case SipStack::Registration::Registered:
        backoffMs_ = kFirstRetryMs;
        authSaid_ = false;
        if (health_ != Health::Registered)
            sayHealth(said(Said::SipRegistered).arg(config_.stack.registrar.mid(4)), false);
        setHealth(Health::Registered, code, why);
        // A refresh leaves the keep-alives' rhythm as it is.
        if (!keepAliveTimer_->isActive()) {
            keepAliveOut_ = false;
            keepAliveTimer_->start(qint64(config_.keepAliveSecs) * 1000);
        }
        return;
    case SipStack::Registration::AuthFailed:
        // Said once until a registration works again.
        if (!authSaid_) sayHealth(said(Said::SipAuthFailed).arg(why), true);
        authSaid_ = true;
        setHealth(Health::AuthFailed, code, why);
        break;
    case SipStack::Registration::Failed:
        if (health_ != Health::Failed || healthCode_ != code)
            sayHealth(said(Said::SipRegistrationFailed).arg(why), true);
        setHealth(Health::Failed, code, why);
        break;
    case SipStack::Registration::Unreachable:
        if (health_ != Health::Unreachable) sayHealth(said(Said::SipNotReached).arg(why), true);
        setHealth(Health::Unreachable, 0, why);
        break;
    }
    keepAliveTimer_->stop();
    keepAliveOut_ = false;
    retryLater();
}

void SipLine::retryLater() {
    if (retryTimer_->isActive()) return;
    retryDueAt_ = clock_.elapsedMs() + backoffMs_;
    retryTimer_->start(backoffMs_);
    backoffMs_ = std::min(backoffMs_ * 2, kLastRetryMs);
}

void SipLine::sendKeepAlive() {
    if (!stack_) return;
    // On UDP the keep-alive is an OPTIONS: one left unanswered for a whole
    // interval is a registrar lost, registered again after the back-off.
    if (config_.stack.transport == SipSettings::Transport::Udp && keepAliveOut_) {
        keepAliveOut_ = false;
        onRegistration(SipStack::Registration::Unreachable, 0, said(Said::SipNoKeepAlive));
        return;
    }
    keepAliveOut_ = config_.stack.transport == SipSettings::Transport::Udp;
    stack_->keepAlive();
}

void SipLine::onCallBegan(const SipCaller &caller) {
    if (calls_.contains(caller.callId)) return;
    Ringing ringing;
    const QString id = caller.callId;
    ringing.limit = clock_.createTimer(this);
    ringing.limit->setSingleShot(true);
    connect(ringing.limit, &Timer::timeout, this, [this, id] { endRinging(id, Ended::RingLimit); });
    ringing.limit->start(qint64(config_.ringLimitSecs) * 1000);
    if (config_.declineSecs > 0) {
        ringing.decline = clock_.createTimer(this);
        ringing.decline->setSingleShot(true);
        connect(ringing.decline, &Timer::timeout, this, [this, id] { endRinging(id, Ended::Declined); });
        ringing.decline->start(qint64(config_.declineSecs) * 1000);
    }
    calls_.insert(id, ringing);
    qCDebug(lcSip).noquote() << "call" << id << "from" << (caller.withheld ? u"(withheld)"_s : caller.number)
                             << caller.name;
    emit callBegan(caller);
}

void SipLine::onCallEnded(const QString &callId, SipStack::Ended how, int cause, const QString &reason) {
    auto found = calls_.find(callId);
    if (found == calls_.end()) return;
    delete found->limit;
    delete found->decline;
    calls_.erase(found);
    emit callEnded(callId, how == SipStack::Ended::Bye ? Ended::Bye : Ended::Cancelled, cause, reason);
}

void SipLine::endRinging(const QString &callId, Ended how) {
    auto found = calls_.find(callId);
    if (found == calls_.end()) return;
    // Deleted later: this may run from one of them.
    if (found->limit) found->limit->deleteLater();
    if (found->decline) found->decline->deleteLater();
    calls_.erase(found);
    if (stack_) stack_->endCall(callId, 480);
    emit callEnded(callId, how, 0, {});
}

void SipLine::onRefused(SipStack::Refused, const QString &from) {
    ++notCalls_;
    ++notCallsUnsaid_;
    lastRefusedFrom_ = from;
    if (!notCallTimer_->isActive()) sayNotCalls();
}

void SipLine::sayHealth(const Phrase &line, bool down) {
    QString word;
    if (down != lost_) word = down ? u"sip-lost"_s : u"sip-back"_s;
    lost_ = down;
    emit logLine(line, word);
}

void SipLine::sayNotCalls() {
    say(said(Said::SipNotForLine, notCallsUnsaid_).arg(notCallsUnsaid_).arg(lastRefusedFrom_));
    notCallsUnsaid_ = 0;
    notCallTimer_->start(kNotCallsEveryMs);
}

}  // namespace klaxor
