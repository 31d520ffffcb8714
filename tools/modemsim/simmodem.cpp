#include "simmodem.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace klaxor::sim {

namespace {

// Output the program does not read is dropped past this.
constexpr qsizetype kMaxBacklog = qsizetype{64} * 1024;

QString sysError(const char *what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Results after which a real modem is back on hook.
bool dropsLine(const QByteArray &code) {
    return code == "BUSY" || code == "NO CARRIER" || code == "NO DIALTONE" || code == "NO ANSWER";
}

}  // namespace

SimModem::SimModem(Clock &clock, QObject *parent) : QObject(parent), clock_(clock) {
    splitTimer_ = clock_.createTimer(this);
    splitTimer_->setSingleShot(false);
    connect(splitTimer_, &Timer::timeout, this, &SimModem::sendNextSplitByte);

    if (!openPty()) return;
    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &SimModem::onReadable);
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &SimModem::onWritable);
}

bool SimModem::openPty() {
    // Close-on-exec: a child process holding the master would keep the line up.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return fail(sysError("posix_openpt"));
    if (grantpt(master_) != 0) return fail(sysError("grantpt"));
    if (unlockpt(master_) != 0) return fail(sysError("unlockpt"));
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) return fail(sysError("ptsname"));
    slavePath_ = QString::fromLocal8Bit(name);
    // A line made a moment ago has no holder: a lock naming it was left by
    // a killed program on an earlier line of the number, and the serial
    // library would keep it while the system has given that program's
    // process number to another of the same name.
    const QString lock =
        QStringLiteral("LCK..") +
        QString(slavePath_).remove(QStringLiteral("/dev/")).replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *folder : {"/var/lock/", "/run/lock/"}) QFile::remove(QLatin1String(folder) + lock);

    // Held for our whole life: without it the master reads EIO (and polls
    // HUP for ever) each time the program closes its side.
    slaveKeep_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slaveKeep_ < 0) return fail(sysError("open slave"));
    termios tio{};
    if (tcgetattr(slaveKeep_, &tio) != 0) return fail(sysError("tcgetattr"));
    cfmakeraw(&tio);
    if (tcsetattr(slaveKeep_, TCSANOW, &tio) != 0) return fail(sysError("tcsetattr"));

    const int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) return fail(sysError("fcntl"));

    return true;
}

SimModem::~SimModem() {
    delete readNotifier_;
    delete writeNotifier_;
    if (master_ >= 0) ::close(master_);
    if (slaveKeep_ >= 0) ::close(slaveKeep_);
}

bool SimModem::fail(const QString &why) {
    error_ = why;
    if (master_ >= 0) ::close(master_);
    if (slaveKeep_ >= 0) ::close(slaveKeep_);
    master_ = slaveKeep_ = -1;
    return false;
}

void SimModem::closeMaster() {
    if (master_ < 0) return;
    // Only disabled: this may run inside one of their own activations.
    if (readNotifier_) readNotifier_->setEnabled(false);
    if (writeNotifier_) writeNotifier_->setEnabled(false);
    ::close(master_);
    master_ = -1;
    out_.clear();
    split_.clear();
    splitTimer_->stop();
}

void SimModem::setPeer(Peer peer) {
    peer_ = std::move(peer);
    if (peer_.written) lostToModem_ = peer_.written() - totalRead_;
    if (peer_.read) lostToProgram_ = totalWritten_ - peer_.read();
}

int SimModem::pendingToModem() const {
    int n = 0;
    if (master_ < 0 || ::ioctl(master_, FIONREAD, &n) != 0) return 0;
    if (peer_.written) n = int(qMax<qint64>(n, peer_.written() - lostToModem_ - totalRead_));
    return n;
}

int SimModem::pendingToProgram() const {
    if (master_ < 0) return 0;
    int n = 0;
    if (slaveKeep_ < 0 || ::ioctl(slaveKeep_, FIONREAD, &n) != 0) n = 0;
    if (peer_.read) n = int(qMax<qint64>(n, totalWritten_ - lostToProgram_ - peer_.read()));
    return n + int(out_.size());
}

void SimModem::setSplitReplies(int gapMs) {
    splitGapMs_ = qMax(0, gapMs);
    if (splitGapMs_ == 0 && !split_.isEmpty()) {
        splitTimer_->stop();
        writeNow(std::exchange(split_, {}));
    }
}

void SimModem::ring() {
    const bool first = ringsInCall_++ == 0;
    if (cellular_) {
        // +CRING once asked for with AT+CRC=1; +CLIP only after AT+CLIP=1.
        reply(crc_ ? QByteArray("+CRING: VOICE") : QByteArray("RING"));
        if (clip_ && callerIdSet_) {
            const CallerIdFormat format =
                callerIdFormat_ == CallerIdFormat::ClipUnavailable ? callerIdFormat_ : CallerIdFormat::Clip;
            sendText(callerIdReport(format, callerIdFormat_ == CallerIdFormat::Private ? QByteArray() : callerNumber_,
                                    callerName_, clock_.now()));
        }
        return;
    }
    if (!callerIdSet_) return reply("RING");
    const QByteArray report = callerIdReport(callerIdFormat_, callerNumber_, callerName_, clock_.now());
    switch (callerIdFormat_) {
    case CallerIdFormat::Uk:
        if (first) sendText(report);
        return reply("RING");
    case CallerIdFormat::Clip:
    case CallerIdFormat::ClipUnavailable: reply("RING"); return sendText(report);
    case CallerIdFormat::Us:
    case CallerIdFormat::Private:
        reply("RING");
        if (first) sendText(report);
        return;
    }
}

void SimModem::setCallerId(CallerIdFormat format, const QByteArray &number, const QByteArray &name) {
    callerIdFormat_ = format;
    callerNumber_ = number;
    callerName_ = name;
    callerIdSet_ = format == CallerIdFormat::Private || format == CallerIdFormat::ClipUnavailable ||
                   !number.isEmpty() || !name.isEmpty();
}

QByteArray SimModem::callerIdReport(CallerIdFormat format, const QByteArray &number, const QByteArray &name,
                                    const QDateTime &when) {
    const QByteArray date = when.toString(QStringLiteral("MMdd")).toLatin1();
    const QByteArray time = when.toString(QStringLiteral("HHmm")).toLatin1();
    if (format == CallerIdFormat::Clip || format == CallerIdFormat::ClipUnavailable) {
        // 3GPP TS 27.007 7.6: type 145 for a number with its country code;
        // CLI validity 1 withheld, 2 not passed on by the network.
        const bool unavailable = format == CallerIdFormat::ClipUnavailable;
        const QByteArray shown = unavailable ? QByteArray() : number;
        const QByteArray type = shown.startsWith('+') ? "145" : "129";
        const QByteArray validity = unavailable ? "2" : shown.isEmpty() ? "1" : "0";
        return "\r\n+CLIP: \"" + shown + "\"," + type + ",,,\"" + name + "\"," + validity + "\r\n";
    }
    const QByteArray eq = format == CallerIdFormat::Uk ? "=" : " = ";
    const bool withheld = format == CallerIdFormat::Private;
    QByteArray out = "\r\nDATE" + eq + date + "\r\nTIME" + eq + time + "\r\n";
    if (withheld || !number.isEmpty()) out += "NMBR" + eq + (withheld ? QByteArray("P") : number) + "\r\n";
    if (withheld || !name.isEmpty()) out += "NAME" + eq + (withheld ? QByteArray("P") : name) + "\r\n";
    return out + "\r\n";
}

void SimModem::sendMessageWaiting() {
    // A visual message-waiting indicator (parameter 0x0B, "on") that the
    // modem passes on undecoded, as Rockwell's MESG tag does.
    const QDateTime now = clock_.now();
    sendText("\r\nDATE = " + now.toString(QStringLiteral("MMdd")).toLatin1() +
             "\r\nTIME = " + now.toString(QStringLiteral("HHmm")).toLatin1() + "\r\nMESG = 0B01FF\r\n\r\n");
}

void SimModem::sendRaw(const QByteArray &bytes) { writeNow(bytes); }

qsizetype SimModem::dialIndex(const QByteArray &command) {
    for (qsizetype i = 2; i < command.size(); ++i) {
        const char c = command[i];
        if (c == 'D' || c == 'd') return i;
        // An extended command (+VCID, #CID) runs to the end of the line.
        if (c == '+' || c == '#') return -1;
        // &D, \D and %D set options, they do not dial.
        if (c == '&' || c == '\\' || c == '%') ++i;
    }
    return -1;
}

bool SimModem::isDialCommand(const QByteArray &command) {
    return command.size() >= 2 && qstrnicmp(command.constData(), "AT", 2) == 0 && dialIndex(command) >= 0;
}

QByteArray SimModem::dialString(const QByteArray &command) {
    qsizetype i = dialIndex(command);
    if (i < 0) return {};
    ++i;
    while (i < command.size() && QByteArrayView("TtPp ").contains(command[i])) ++i;
    QByteArray number = command.mid(i).trimmed();
    while (number.endsWith(';')) number.chop(1);
    return number.trimmed();
}

void SimModem::onReadable() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            // EIO or end of file: the notifier would fire for ever.
            readNotifier_->setEnabled(false);
            return;
        }
        totalRead_ += n;
        QByteArray echoed;
        for (ssize_t k = 0; k < n; ++k) {
            const char c = buf[k];
            if (echo_ && !silent_) echoed += c;
            if (smsLength_ >= 0) {
                // A PDU after the "> " prompt, up to Ctrl-Z (or ESC, which gives it up).
                if (c == 0x1A || c == 0x1B) writeNow(std::exchange(echoed, {}));
                feedSms(c);
                if (master_ < 0) return;
                continue;
            }
            // Ctrl-Z and ESC mean something only after the "> " prompt.
            if (c == 0x1A || c == 0x1B) continue;
            if (c != '\r' && c != '\n') {
                if (line_.size() < kMaxLine) line_ += c;
                continue;
            }
            // The echo of the command goes before its result code.
            writeNow(std::exchange(echoed, {}));
            if (!line_.isEmpty())
                handleLine(std::exchange(line_, {}));
            else if (c == '\r' && dialPending())
                abortDial();
            if (master_ < 0) return;  // a handler pulled the plug
        }
        writeNow(echoed);
    }
}

void SimModem::onWritable() {
    if (master_ < 0) return;
    while (!out_.isEmpty()) {
        const ssize_t n = ::write(master_, out_.constData(), size_t(out_.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0) {
            out_.clear();
            break;
        }
        totalWritten_ += n;
        out_.remove(0, n);
    }
    writeNotifier_->setEnabled(false);
}

void SimModem::writeNow(const QByteArray &bytes) {
    if (bytes.isEmpty() || master_ < 0) return;
    if (!out_.isEmpty()) {
        // Keeps the order behind what is already waiting.
        out_ += bytes.left(qMax<qsizetype>(0, kMaxBacklog - out_.size()));
        return;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            out_ = bytes.mid(done, kMaxBacklog);
            writeNotifier_->setEnabled(true);
            return;
        }
        if (n < 0) return;  // the line is dead; nobody to tell
        totalWritten_ += n;
        done += n;
    }
}

void SimModem::handleLine(const QByteArray &line) {
    if (line.size() < 2 || qstrnicmp(line.constData(), "AT", 2) != 0) return;
    dialSilent_ = false;  // a silent dial stays silent, but is no longer pending
    const Command command{line, clock_.elapsedMs()};
    commands_.append(command);
    emit commandReceived(command);
    if (cellular_ && handleCellular(line)) return;

    const qsizetype dialAt = dialIndex(line);
    const bool dial = dialAt >= 0;
    const QByteArray up = line.left(dial ? dialAt : line.size()).toUpper();
    bool hangUp = false;
    for (qsizetype i = 2; i < up.size(); ++i) {
        const char c = up[i];
        const char next = i + 1 < up.size() ? up[i + 1] : '\0';
        if (c == '&' || c == '\\' || c == '%') {
            ++i;  // an extended option such as &D2
        } else if (c == 'H') {
            hangUp = next != '1';  // ATH1 lifts the line, it does not drop it
        } else if (c == 'E' && (next == '0' || next == '1')) {
            echo_ = next == '1';
            ++i;
        }
    }

    if (dial) {
        const bool keyed = offHook_;
        offHook_ = true;
        const QByteArray code = queued_.isEmpty() ? QByteArray("OK") : queued_.takeFirst();
        emit dialled(dialString(line), keyed);
        if (code.isEmpty()) {
            dialSilent_ = true;  // scripted silence
            return;
        }
        auto finish = [this, code] {
            if (dropsLine(code)) offHook_ = false;
            reply(code);
        };
        if (dialDelayMs_ <= 0) return finish();
        Timer *timer = clock_.createTimer(this);
        timer->setSingleShot(true);
        dialTimers_.append(timer);
        connect(timer, &Timer::timeout, this, [this, timer, finish] {
            dialTimers_.removeOne(timer);
            timer->deleteLater();
            finish();
        });
        timer->start(dialDelayMs_);
        return;
    }
    if (hangUp) {
        offHook_ = false;
        if (cellular_) endCellularCall();
        emit hungUp();
    }
    reply(refused_.contains(line.toUpper()) ? QByteArray("ERROR") : QByteArray("OK"));
}

void SimModem::abortDial() {
    for (Timer *timer : std::exchange(dialTimers_, {})) {
        timer->stop();
        timer->deleteLater();
    }
    dialSilent_ = false;
    offHook_ = false;
    emit dialAborted();
    reply("NO CARRIER");
}

void SimModem::reply(const QByteArray &code) {
    if (silent_ || master_ < 0) return;
    sendText(lineEnd_ + code + lineEnd_);
    emit resultSent(code);
}

void SimModem::sendText(const QByteArray &framed) {
    if (silent_ || master_ < 0) return;
    if (splitGapMs_ > 0) {
        split_ += framed;
        if (!splitTimer_->isActive()) {
            sendNextSplitByte();
            if (!split_.isEmpty()) splitTimer_->start(splitGapMs_);
        }
    } else {
        writeNow(framed);
    }
}

void SimModem::sendNextSplitByte() {
    if (!split_.isEmpty()) {
        writeNow(split_.left(1));
        split_.remove(0, 1);
    }
    if (split_.isEmpty()) splitTimer_->stop();
}

void settleIo(SimModem &modem, Settle pace) {
    // The pty hands bytes over a moment after write(); one quiet look is
    // not proof that nothing is on its way.
    const bool quick = pace == Settle::Quick;
    const int quietRounds = quick ? 3 : 5;
    const int maxRounds = quick ? 10'000 : 2000;
    int quiet = 0;
    for (int round = 0; round < maxRounds && quiet < quietRounds; ++round) {
        QCoreApplication::processEvents();
        if (modem.pendingToModem() == 0 && modem.pendingToProgram() == 0)
            ++quiet;
        else
            quiet = 0;
        if (quiet >= quietRounds) break;
        if (quick)
            ::sched_yield();
        else
            ::usleep(50);
    }
}

}  // namespace klaxor::sim
