// klaxor-modemsim: a Hayes modem on a pseudo-terminal, so Klaxor can be
// tried (and its pages watched) on a PC with no modem and no phone line.

#include "simmodem.h"

#include "core/version.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using klaxor::sim::SimModem;

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int) {
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
    errno = saved;
}

void say(const QString &text) {
    const QString stamp = klaxor::systemClock().now().toString(QStringLiteral("HH:mm:ss.zzz"));
    std::fprintf(stdout, "%s %s\n", qPrintable(stamp), qPrintable(text));
    std::fflush(stdout);
}

[[noreturn]] void die(const QString &why) {
    std::fprintf(stderr, "klaxor-modemsim: %s\n", qPrintable(why));
    std::exit(2);
}

qint64 secondsOption(const QCommandLineParser &p, const QString &name) {
    bool ok = false;
    const double s = p.value(name).toDouble(&ok);
    if (!ok || s < 0) die(QStringLiteral("--%1 wants a number of seconds").arg(name));
    return qRound64(s * 1000);
}

int countOption(const QCommandLineParser &p, const QString &name) {
    bool ok = false;
    const int n = p.value(name).toInt(&ok);
    if (!ok || n < 0) die(QStringLiteral("--%1 wants a whole number").arg(name));
    return n;
}

// The symlink a settings file can name instead of a changing /dev/pts/N.
class Link {
public:
    Link(QByteArray path, const QByteArray &target) : path_(std::move(path)) {
        struct stat st {};
        if (::lstat(path_.constData(), &st) == 0) {
            // A link left by a killed run may go; anything else is not ours.
            if (!S_ISLNK(st.st_mode))
                die(QStringLiteral("%1 exists and is not a symlink").arg(QString::fromLocal8Bit(path_)));
            ::unlink(path_.constData());
        }
        if (::symlink(target.constData(), path_.constData()) != 0)
            die(QStringLiteral("cannot link %1: %2")
                    .arg(QString::fromLocal8Bit(path_), QString::fromLocal8Bit(std::strerror(errno))));
        target_ = target;
    }
    ~Link() {
        char buf[4096];
        const ssize_t n = ::readlink(path_.constData(), buf, sizeof buf);
        // Only our own: a later run may have taken the name meanwhile.
        if (n >= 0 && QByteArray(buf, n) == target_) ::unlink(path_.constData());
    }
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

private:
    QByteArray path_;
    QByteArray target_;
};

enum class Failure { None, Busy, ErrorOnKeying, Silence };

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("klaxor-modemsim"));
    QCoreApplication::setApplicationVersion(QLatin1String(klaxor::kVersion));

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("A simulated Hayes modem on a pseudo-terminal. Point Klaxor at the device it prints\n"
                       "(or at --link) and watch the numbers it dials and the messages it keys."));
    p.addHelpOption();
    p.addVersionOption();
    p.addOptions({
        {QStringLiteral("dial-delay"), QStringLiteral("Milliseconds from a dial to its OK (default 2000)."),
         QStringLiteral("MS"), QStringLiteral("2000")},
        {QStringLiteral("ring-on-key"), QStringLiteral("Each Enter on standard input starts a call.")},
        {QStringLiteral("rings"), QStringLiteral("RINGs in one call (default 3)."), QStringLiteral("N"),
         QStringLiteral("3")},
        {QStringLiteral("ring-interval"), QStringLiteral("Seconds between the RINGs of a call (default 6)."),
         QStringLiteral("SECONDS"), QStringLiteral("6")},
        {QStringLiteral("ring-every"), QStringLiteral("Start a call every SECONDS."), QStringLiteral("SECONDS")},
        {QStringLiteral("ring-once-after"), QStringLiteral("Start one call after SECONDS."), QStringLiteral("SECONDS")},
        {QStringLiteral("fail"),
         QStringLiteral("busy: the number dial answers BUSY; error-on-keying: the message dial answers ERROR; silence: "
                        "dials get no answer."),
         QStringLiteral("MODE")},
        {QStringLiteral("fail-count"), QStringLiteral("How many attempts fail (default: all)."), QStringLiteral("N")},
        {QStringLiteral("cid"), QStringLiteral("Each call carries caller ID for NUMBER, and NAME if given."),
         QStringLiteral("NUMBER[,NAME]")},
        {QStringLiteral("cid-format"),
         QStringLiteral(
             "us: formatted, between the first and second RING (default); uk: before the first RING; clip: "
             "+CLIP after every RING; clip-unavailable: +CLIP with no number, not passed on by the network; private: "
             "number withheld."),
         QStringLiteral("FORMAT"), QStringLiteral("us")},
        {QStringLiteral("mesg"),
         QStringLiteral("Each call is a message-waiting report alone: no number, no name, no RING.")},
        {QStringLiteral("cid-commands"),
         QStringLiteral("Which of vcid (AT+VCID=1), cid (AT#CID=1), clip (AT+CLIP=1) it knows, comma-separated, or "
                        "none; the others get ERROR (default: all)."),
         QStringLiteral("LIST")},
        {QStringLiteral("cellular"),
         QStringLiteral("A cellular modem: SIM, network, +CLIP and +CRING calls, voice calls answered after "
                        "--answer-delay, AT+VTS tones, text messages with AT+CMGS.")},
        {QStringLiteral("pin"), QStringLiteral("With --cellular: the SIM asks for PIN."), QStringLiteral("PIN")},
        {QStringLiteral("network"), QStringLiteral("With --cellular: home (default), roaming, searching or denied."),
         QStringLiteral("STATE"), QStringLiteral("home")},
        {QStringLiteral("signal"), QStringLiteral("With --cellular: +CSQ's signal, 0 to 31 or 99 (default 20)."),
         QStringLiteral("N"), QStringLiteral("20")},
        {QStringLiteral("no-voice"), QStringLiteral("With --cellular: a data-only stick that refuses voice dials.")},
        {QStringLiteral("answer-delay"),
         QStringLiteral("With --cellular: milliseconds from a voice dial to the answer (default 3000)."),
         QStringLiteral("MS"), QStringLiteral("3000")},
        {QStringLiteral("sms-error"),
         QStringLiteral("With --cellular: every AT+CMGS is refused with +CMS ERROR: CODE."), QStringLiteral("CODE")},
        {QStringLiteral("link"), QStringLiteral("Also make a symlink PATH to the device, removed on exit."),
         QStringLiteral("PATH")},
        {QStringLiteral("quit-after"), QStringLiteral("Exit after SECONDS."), QStringLiteral("SECONDS")},
    });
    p.process(app);
    if (!p.positionalArguments().isEmpty())
        die(QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first()));

    Failure failure = Failure::None;
    if (p.isSet(QStringLiteral("fail"))) {
        const QString mode = p.value(QStringLiteral("fail"));
        if (mode == QLatin1String("busy"))
            failure = Failure::Busy;
        else if (mode == QLatin1String("error-on-keying"))
            failure = Failure::ErrorOnKeying;
        else if (mode == QLatin1String("silence"))
            failure = Failure::Silence;
        else
            die(QStringLiteral("--fail wants busy, error-on-keying or silence"));
    }
    int failsLeft = p.isSet(QStringLiteral("fail-count")) ? countOption(p, QStringLiteral("fail-count")) : -1;
    bool dialDelayOk = false;
    const qint64 dialDelay = p.value(QStringLiteral("dial-delay")).toLongLong(&dialDelayOk);
    if (!dialDelayOk || dialDelay < 0) die(QStringLiteral("--dial-delay wants milliseconds"));
    const int rings = countOption(p, QStringLiteral("rings"));
    const qint64 ringInterval = qMax<qint64>(1, secondsOption(p, QStringLiteral("ring-interval")));

    klaxor::Clock &clock = klaxor::systemClock();
    SimModem sim(clock);
    if (!sim.isOpen()) die(sim.errorString());
    sim.setDialDelayMs(dialDelay);

    int smsError = 0;
    if (p.isSet(QStringLiteral("cellular"))) {
        klaxor::sim::CellularConfig cellular;
        cellular.pin = p.value(QStringLiteral("pin")).toUtf8();
        const std::pair<const char *, int> networks[] = {{"home", 1}, {"roaming", 5}, {"searching", 2}, {"denied", 3}};
        const QString network = p.value(QStringLiteral("network"));
        const auto state = std::find_if(std::begin(networks), std::end(networks),
                                        [&](const auto &n) { return network == QLatin1String(n.first); });
        if (state == std::end(networks)) die(QStringLiteral("--network wants home, roaming, searching or denied"));
        cellular.registration = state->second;
        cellular.signal = countOption(p, QStringLiteral("signal"));
        if (cellular.signal > 31 && cellular.signal != 99) die(QStringLiteral("--signal wants 0 to 31 or 99"));
        cellular.voice = !p.isSet(QStringLiteral("no-voice"));
        cellular.answerMs = countOption(p, QStringLiteral("answer-delay"));
        if (p.isSet(QStringLiteral("sms-error"))) smsError = qMax(1, countOption(p, QStringLiteral("sms-error")));
        sim.setCellular(cellular);
    }

    using klaxor::sim::CallerIdFormat;
    const QString format = p.value(QStringLiteral("cid-format"));
    const std::pair<const char *, CallerIdFormat> formats[] = {{"us", CallerIdFormat::Us},
                                                               {"uk", CallerIdFormat::Uk},
                                                               {"clip", CallerIdFormat::Clip},
                                                               {"clip-unavailable", CallerIdFormat::ClipUnavailable},
                                                               {"private", CallerIdFormat::Private}};
    const auto chosen = std::find_if(std::begin(formats), std::end(formats),
                                     [&](const auto &f) { return format == QLatin1String(f.first); });
    if (chosen == std::end(formats))
        die(QStringLiteral("--cid-format wants us, uk, clip, clip-unavailable or private"));
    const bool noNumber =
        chosen->second == CallerIdFormat::Private || chosen->second == CallerIdFormat::ClipUnavailable;
    if (p.isSet(QStringLiteral("cid")) || noNumber) {
        const QString cid = p.value(QStringLiteral("cid"));
        const qsizetype comma = cid.indexOf(QLatin1Char(','));
        const QByteArray number = (comma < 0 ? cid : cid.left(comma)).toUtf8();
        const QByteArray name = comma < 0 ? QByteArray() : cid.mid(comma + 1).toUtf8();
        if (!noNumber && number.isEmpty() && name.isEmpty())
            die(QStringLiteral("--cid wants a number, a name or both"));
        sim.setCallerId(chosen->second, number, name);
    }
    if (p.isSet(QStringLiteral("cid-commands"))) {
        const std::pair<QString, QByteArray> known[] = {{QStringLiteral("vcid"), "AT+VCID=1"},
                                                        {QStringLiteral("cid"), "AT#CID=1"},
                                                        {QStringLiteral("clip"), "AT+CLIP=1"}};
        const QStringList wanted = p.value(QStringLiteral("cid-commands")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &w : wanted)
            if (w != QLatin1String("none") &&
                std::none_of(std::begin(known), std::end(known), [&](const auto &k) { return k.first == w; }))
                die(QStringLiteral("--cid-commands wants vcid, cid, clip or none"));
        for (const auto &[word, command] : known)
            if (!wanted.contains(word)) sim.refuse(command);
    }
    const bool messageWaiting = p.isSet(QStringLiteral("mesg"));

    // Ending by a signal, from before anything is said: one sent as soon as
    // the device or the link is seen still removes the link.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) die(QStringLiteral("pipe2 failed"));
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    std::fprintf(stdout, "Device: %s\n", qPrintable(sim.slavePath()));
    std::fflush(stdout);

    std::unique_ptr<Link> link;
    if (p.isSet(QStringLiteral("link"))) {
        link = std::make_unique<Link>(QFile::encodeName(p.value(QStringLiteral("link"))),
                                      QFile::encodeName(sim.slavePath()));
        say(QStringLiteral("Linked %1").arg(p.value(QStringLiteral("link"))));
    }

    // --- failures, decided as each dial arrives, before its reply -------
    bool attemptFailing = false;  // this call's number dial was made to fail
    bool keyErrorDone = false;    // this call's keying already got its ERROR
    bool silenced = false;
    QObject::connect(&sim, &SimModem::commandReceived, &app, [&](const SimModem::Command &c) {
        silenced = false;
        if (!SimModem::isDialCommand(c.text)) return;
        const bool keyed = sim.offHook();
        if (!keyed) {
            attemptFailing = false;
            keyErrorDone = false;
        }
        if (failure == Failure::None) return;
        if (failure == Failure::Silence && keyed && attemptFailing) {
            sim.queueResult({});
            silenced = true;
            return;
        }
        if (failsLeft == 0) return;
        if (!keyed && (failure == Failure::Busy || failure == Failure::Silence)) {
            sim.queueResult(failure == Failure::Busy ? QByteArray("BUSY") : QByteArray());
            silenced = failure == Failure::Silence;
        } else if (keyed && failure == Failure::ErrorOnKeying && !keyErrorDone) {
            sim.queueResult("ERROR");
            keyErrorDone = true;
        } else {
            return;
        }
        attemptFailing = true;
        if (failsLeft > 0) --failsLeft;
    });

    // --- calls: a run of RINGs, like a telephone line rung --------------
    int ringsLeft = 0;
    klaxor::Timer *ringTimer = clock.createTimer(&app);
    ringTimer->setSingleShot(false);
    auto ringOnce = [&] {
        if (ringsLeft <= 0) return ringTimer->stop();
        --ringsLeft;
        sim.ring();
        if (ringsLeft <= 0) ringTimer->stop();
    };
    QObject::connect(ringTimer, &klaxor::Timer::timeout, &app, ringOnce);
    auto startCall = [&] {
        if (messageWaiting) {
            say(QStringLiteral("Message waiting"));
            return sim.sendMessageWaiting();
        }
        sim.newCall();
        ringsLeft = rings;
        ringTimer->start(ringInterval);
        ringOnce();
    };

    QObject::connect(&sim, &SimModem::dialled, &app, [&](const QByteArray &number, bool keyed) {
        // Lifting the line ends a call that is still ringing.
        ringsLeft = 0;
        ringTimer->stop();
        say(QStringLiteral("%1 %2").arg(keyed ? QStringLiteral("Keyed message") : QStringLiteral("Dialled number"),
                                        QString::fromLatin1(number)));
        if (silenced) say(QStringLiteral("Not answering"));
    });
    QObject::connect(&sim, &SimModem::hungUp, &app, [] { say(QStringLiteral("Hung up")); });
    QObject::connect(&sim, &SimModem::commandReceived, &app, [&](const SimModem::Command &c) {
        if (smsError > 0 && c.text.toUpper().startsWith("AT+CMGS=")) sim.queueSmsError(smsError);
    });
    QObject::connect(&sim, &SimModem::smsSubmitted, &app, [](const QByteArray &pdu, int error) {
        say(error ? QStringLiteral("Text message refused (+CMS ERROR: %1): %2").arg(error).arg(QString::fromLatin1(pdu))
                  : QStringLiteral("Text message sent: %1").arg(QString::fromLatin1(pdu)));
    });
    QObject::connect(&sim, &SimModem::resultSent, &app, [](const QByteArray &code) {
        if (code == "RING" || code == "+CRING: VOICE")
            say(QStringLiteral("RING"));
        else if (code != "OK")
            say(QStringLiteral("Replied %1").arg(QString::fromLatin1(code)));
    });

    std::unique_ptr<QSocketNotifier> stdinNotifier;
    if (p.isSet(QStringLiteral("ring-on-key"))) {
        stdinNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(stdinNotifier.get(), &QSocketNotifier::activated, &app, [&] {
            char buf[256];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
            if (n <= 0) {
                // End of input stays readable for ever: stop looking.
                stdinNotifier->setEnabled(false);
                return;
            }
            if (QByteArrayView(buf, n).contains('\n')) startCall();
        });
    }
    if (p.isSet(QStringLiteral("ring-every"))) {
        klaxor::Timer *t = clock.createTimer(&app);
        t->setSingleShot(false);
        QObject::connect(t, &klaxor::Timer::timeout, &app, startCall);
        t->start(qMax<qint64>(1, secondsOption(p, QStringLiteral("ring-every"))));
    }
    if (p.isSet(QStringLiteral("ring-once-after"))) {
        klaxor::Timer *t = clock.createTimer(&app);
        t->setSingleShot(true);
        QObject::connect(t, &klaxor::Timer::timeout, &app, startCall);
        t->start(secondsOption(p, QStringLiteral("ring-once-after")));
    }
    if (p.isSet(QStringLiteral("quit-after"))) {
        klaxor::Timer *t = clock.createTimer(&app);
        t->setSingleShot(true);
        QObject::connect(t, &klaxor::Timer::timeout, &app, [] { QCoreApplication::quit(); });
        t->start(secondsOption(p, QStringLiteral("quit-after")));
    }

    const int rc = app.exec();
    stdinNotifier.reset();
    link.reset();
    return rc;
}
