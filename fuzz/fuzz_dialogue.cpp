// Arbitrary reply bytes from the modem, through the pty, the serial
// component and a channel's job awaiting "OK". The input is a run of chunks, each a
// length byte and that many bytes, each arriving on its own. Whatever
// arrives, the buffers stay bounded, and a wait that ends says what the
// bytes held: "OK", or a failure code on a line of its own.
#include "fuzzsettle.h"

#include "modem/modemchannel.h"
#include "modem/modemport.h"
#include "support/fakeport.h"
#include "support/virtualclock.h"

#include <cstdlib>
#include <optional>

using namespace klaxor;

namespace {

struct Line {
    test::VirtualClock clock;
    sim::SimModem modem{clock};
    ModemPort comm{[this](int) { return modem.slavePath(); }};
    ModemChannel channel{clock, comm};
    Line() {
        clock.setSettle([this] { sim::settleIo(modem, sim::Settle::Quick); });
        if (!comm.open()) std::abort();
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startQt();
    static Line line;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)ModemChannel::failureIn(input);

    line.channel.flush();
    std::optional<Outcome> got;
    ModemJobHandle wait = line.channel.enqueue(test::oneWait(
        ModemJob::Kind::Test, [] { return Wait::ok(ModemChannel::kDialReplyMs); }, [&](const Outcome &o) { got = o; }));
    QByteArray sent;
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype n = quint8(input[at++]);
        const QByteArray chunk = input.mid(at, n);
        at += n;
        line.modem.sendRaw(chunk);
        sent += chunk;
        sim::settleIo(line.modem, sim::Settle::Quick);
        check(line.comm.bytesWaiting() <= ModemPort::kInBufferSize);
        check(line.channel.held() <= ModemChannel::maxLine());
    }
    sim::settleIo(line.modem);  // everything sent has arrived
    if (got && got->ok()) {
        check(sent.contains("OK"));
    } else if (got) {
        check(sent.contains(got->reason().source().toLatin1()));
    }
    wait.cancel();
    return 0;
}
