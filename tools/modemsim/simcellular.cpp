// The simulated modem's cellular personality (3GPP TS 27.007, 27.005).
#include "simmodem.h"

#include <cctype>

namespace klaxor::sim {

namespace {

QByteArray argument(const QByteArray &line) {
    QByteArray arg = line.mid(line.indexOf('=') + 1).trimmed();
    if (arg.size() >= 2 && arg.startsWith('"') && arg.endsWith('"')) arg = arg.mid(1, arg.size() - 2);
    return arg;
}

bool isHex(QByteArrayView text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

void SimModem::setCellular(const CellularConfig &config) {
    cellular_ = true;
    cellularConfig_ = config;
    sim_ = config.pin.isEmpty() ? Sim::Ready : Sim::WantsPin;
    pinFailures_ = config.pinTriesUsed;
    if (!answerTimer_) {
        answerTimer_ = clock_.createTimer(this);
        answerTimer_->setSingleShot(true);
    }
}

void SimModem::cellularError(int cme) { reply(cmee_ ? "+CME ERROR: " + QByteArray::number(cme) : QByteArray("ERROR")); }

bool SimModem::handleCellular(const QByteArray &line) {
    const QByteArray up = line.toUpper();
    auto info = [this](const QByteArray &text) { sendText(lineEnd_ + text + lineEnd_); };
    auto number = [&] { return argument(up).toInt(); };
    if (refused_.contains(up)) {
        reply("ERROR");
        return true;
    }
    if (isDialCommand(line)) {
        cellularDial(line);
        return true;
    }
    if (up.startsWith("AT+CPINR") && cellularConfig_.knowsCpinr) {
        // TS 27.007 8.65: the tries left for each code.
        info("+CPINR: SIM PIN," + QByteArray::number(3 - pinFailures_) + ",3");
        info("+CPINR: SIM PUK,10,10");
    } else if (up == "AT+CPIN?") {
        info(sim_ == Sim::Ready ? "+CPIN: READY" : sim_ == Sim::WantsPin ? "+CPIN: SIM PIN" : "+CPIN: SIM PUK");
    } else if (up.startsWith("AT+CPIN=")) {
        if (sim_ == Sim::WantsPuk) {
            cellularError(12);
            return true;
        }
        if (sim_ == Sim::WantsPin && argument(line) != cellularConfig_.pin) {
            // Three wrong PINs and the SIM is locked until its PUK.
            if (++pinFailures_ >= 3) sim_ = Sim::WantsPuk;
            cellularError(16);
            return true;
        }
        sim_ = Sim::Ready;
        pinFailures_ = 0;
    } else if (up.startsWith("AT+CMEE=")) {
        cmee_ = number();
    } else if (up.startsWith("AT+CLIP=")) {
        clip_ = number() == 1;
    } else if (up.startsWith("AT+CRC=")) {
        crc_ = number() == 1;
    } else if (up.startsWith("AT+COLP=")) {
        colp_ = number() == 1;
    } else if (up == "AT+CREG?" || up == "AT+CEREG?") {
        const int stat = sim_ == Sim::Ready ? cellularConfig_.registration : 0;
        info(up.mid(2, up.size() - 3) + ": 0," + QByteArray::number(stat));
    } else if (up == "AT+CSQ") {
        info("+CSQ: " + QByteArray::number(cellularConfig_.signal) + ",99");
    } else if (up == "AT+CGMI") {
        info(cellularConfig_.manufacturer);
    } else if (up.startsWith("AT+CMGF=")) {
        pduMode_ = number();
    } else if (up.startsWith("AT+CMGS=")) {
        if (sim_ != Sim::Ready) {
            reply("+CMS ERROR: 311");
            return true;
        }
        const int length = number();
        if (pduMode_ != 0 || length < 1 || length > 164) {
            reply("+CMS ERROR: 304");
            return true;
        }
        smsLength_ = length;
        smsPdu_.clear();
        sendText("\r\n> ");
        return true;
    } else if (up == "AT+CLCC") {
        if (callState_ != CallState::None) {
            const QByteArray type = callNumber_.startsWith('+') ? "145" : "129";
            info("+CLCC: 1,0," + QByteArray(callState_ == CallState::Active ? "0" : "2") + ",0,0,\"" + callNumber_ +
                 "\"," + type);
        }
    } else if (up.startsWith("AT+VTS=")) {
        const QByteArray arg = argument(up);
        const char digit = arg.isEmpty() ? '\0' : arg.front();
        if (callState_ != CallState::Active || !QByteArrayView("0123456789*#ABCD").contains(digit)) {
            cellularError(3);
            return true;
        }
        emit toneKeyed(digit);
        emit dialled(QByteArray(1, digit), true);
    } else if (up == "AT+CHUP") {
        if (callState_ != CallState::None) {
            endCellularCall();
            offHook_ = false;
            emit hungUp();
        }
    } else {
        return false;
    }
    reply("OK");
    return true;
}

void SimModem::cellularDial(const QByteArray &line) {
    if (sim_ != Sim::Ready) return cellularError(11);
    const int stat = cellularConfig_.registration;
    if (stat != 1 && stat != 5) return cellularError(30);
    // Cellular modems take no second dial on a call: tones go by AT+VTS.
    if (!cellularConfig_.voice || callState_ != CallState::None) return cellularError(4);
    callNumber_ = dialString(line);
    callState_ = CallState::Dialling;
    offHook_ = true;
    // Scripted: a result instead of the answer; an empty one never answers.
    const bool scripted = !queued_.isEmpty();
    const QByteArray outcome = scripted ? queued_.takeFirst() : QByteArray("OK");
    emit dialled(callNumber_, false);
    // The OK comes at once, long before the far end answers.
    reply("OK");
    if (scripted && outcome.isEmpty()) return;
    disconnect(answerTimer_, nullptr, this, nullptr);
    connect(answerTimer_, &Timer::timeout, this, [this, outcome] {
        if (outcome == "OK") {
            callState_ = CallState::Active;
            if (colp_) {
                const QByteArray type = callNumber_.startsWith('+') ? "145" : "129";
                sendText(lineEnd_ + "+COLP: \"" + callNumber_ + "\"," + type + lineEnd_);
            }
            return;
        }
        endCellularCall();
        offHook_ = false;
        reply(outcome);
    });
    answerTimer_->start(cellularConfig_.answerMs);
}

void SimModem::endCellularCall() {
    if (answerTimer_) answerTimer_->stop();
    callState_ = CallState::None;
    callNumber_.clear();
}

void SimModem::feedSms(char c) {
    if (c == 0x1B) {
        smsLength_ = -1;
        return reply("OK");
    }
    if (c != 0x1A) {
        if (c != '\r' && c != '\n' && smsPdu_.size() < 2 * kMaxLine) smsPdu_ += c;
        return;
    }
    const QByteArray pdu = std::exchange(smsPdu_, {});
    const int length = std::exchange(smsLength_, -1);
    // The length AT+CMGS named counts the octets after the centre's address.
    int code = 0;
    if (pdu.size() < 2 || pdu.size() % 2 != 0 || !isHex(pdu)) {
        code = 304;
    } else {
        const int centre = QByteArray::fromHex(pdu.left(2)).at(0);
        if (pdu.size() / 2 - 1 - centre != length) code = 304;
    }
    if (code == 0 && !smsErrors_.isEmpty()) code = smsErrors_.takeFirst();
    emit smsSubmitted(pdu, code);
    if (code != 0) return reply("+CMS ERROR: " + QByteArray::number(code));
    smsSent_.append(pdu);
    smsReference_ = (smsReference_ + 1) % 256;
    sendText(lineEnd_ + "+CMGS: " + QByteArray::number(smsReference_) + lineEnd_);
    reply("OK");
}

}  // namespace klaxor::sim
