#pragma once
// A quicker settle for tests that run thousands of firings. The rig's settle
// waits out a fixed quiet spell after every firing; this one counts the
// command bytes across (what the port wrote against what the modem
// received), and the simulator counts the replies across, so a few quiet
// looks in a row mean nothing is on its way.

#include "support/rig.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <poll.h>

namespace klaxor::test {

class FastSettle {
public:
    explicit FastSettle(Rig &rig) : rig_(rig), port_(rig.comm.findChild<QSerialPort *>()) {
        QObject::connect(port_, &QSerialPort::bytesWritten, [this](qint64 n) { written_ += n; });
        QObject::connect(&rig.modem, &sim::SimModem::commandReceived,
                         [this](const sim::SimModem::Command &c) { received_ += c.text.size() + 1; });
        rig.clock.setSettle([this] { settle(); });
    }

    void settle() const {
        for (int round = 0, quiet = 0; round < 100'000 && quiet < 3; ++round) {
            QCoreApplication::processEvents();
            const bool idle = port_->bytesToWrite() == 0 && written_ == received_ && rig_.modem.pendingToModem() == 0 &&
                              rig_.modem.pendingToProgram() == 0;
            quiet = idle ? quiet + 1 : 0;
            // Bytes still inside the pty count as pending: wait until either
            // end can take them, asleep, so the kernel's hand-over runs.
            // (Yielding instead gave the CPU to whatever else was busy, a
            // whole time slice each time: minutes on a loaded machine.)
            if (!idle) await();
        }
    }

private:
    void await() const {
        pollfd fds[2] = {{int(port_->handle()), short(POLLIN | (port_->bytesToWrite() > 0 ? POLLOUT : 0)), 0},
                         {rig_.modem.masterFd(), POLLIN, 0}};
        ::poll(fds, 2, 2);
    }

    Rig &rig_;
    QSerialPort *port_;
    qint64 written_ = 0;
    qint64 received_ = 0;
};

}  // namespace klaxor::test
