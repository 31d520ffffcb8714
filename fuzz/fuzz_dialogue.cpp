// Arbitrary reply bytes from the modem, through the pty, the serial
// component and awaitOk. The input is a run of chunks, each a length byte
// and that many bytes, each arriving on its own. Whatever arrives, the
// buffers stay bounded, and the wait ends exactly as the bytes say: "OK"
// anywhere, else the first failure code on a line of its own, else not yet.
#include "fuzzsettle.h"

#include "modem/dialogue.h"
#include "modem/modemport.h"
#include "support/virtualclock.h"

#include <cstdlib>
#include <optional>

using namespace klaxor;

namespace {

struct Line {
    test::VirtualClock clock;
    sim::SimModem modem{clock};
    ModemPort comm{[this](int) { return modem.slavePath(); }};
    ModemDialogue dialogue{clock, comm};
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
    (void)ModemDialogue::failureIn(input);

    line.dialogue.flush();
    std::optional<Outcome> got;
    line.dialogue.awaitOk([&](const Outcome &o) { got = o; });
    QByteArray sent;
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype n = quint8(input[at++]);
        const QByteArray chunk = input.mid(at, n);
        at += n;
        line.modem.sendRaw(chunk);
        sent += chunk;
        sim::settleIo(line.modem, sim::Settle::Quick);
        check(line.comm.bytesWaiting() <= ModemPort::kInBufferSize);
        check(line.dialogue.replySize() <= 2 * ModemPort::kInBufferSize);
    }
    sim::settleIo(line.modem);  // everything sent has arrived
    if (!got) {
        check(!sent.contains("OK") && ModemDialogue::failureIn(sent).isEmpty());
    } else if (got->ok) {
        check(sent.contains("OK"));
    } else {
        const qsizetype ok = sent.indexOf("OK");
        check(got->reason == ModemDialogue::failureIn(ok < 0 ? sent : sent.left(ok + 1)));
    }
    line.dialogue.cancel();
    return 0;
}
