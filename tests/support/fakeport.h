#pragma once
// A port with no device behind it, for tests of the channel's queue: what
// the channel writes is kept, what the modem says is handed in by the
// test, and the port opens, closes and is lost when the test says.

#include "modem/modemchannel.h"
#include "modem/modemport.h"

#include <memory>
#include <utility>

namespace klaxor::test {

class FakePort : public ModemPort {
public:
    FakePort() : ModemPort([](int n) { return QStringLiteral("/dev/fake%1").arg(n); }) {}

    bool isOpen() const override { return open_; }
    bool open() override {
        if (open_ || !openable) return false;
        open_ = true;
        emit opened();
        return true;
    }
    void close() override {
        incoming_.clear();
        if (!std::exchange(open_, false)) return;
        emit closed();
    }
    bool write(const QByteArray &bytes) override {
        if (!open_) return false;
        sent += bytes;
        emit written(bytes.size());
        return true;
    }
    QByteArray readAll() override { return std::exchange(incoming_, {}); }
    void discardInput() override { incoming_.clear(); }

    // The modem's side.
    void reply(const QByteArray &bytes) {
        incoming_ += bytes;
        emit bytesReceived();
    }
    void lose() {
        open_ = false;
        incoming_.clear();
        emit lost(QStringLiteral("gone"));
    }

    bool openable = true;
    QByteArray sent;  // everything the channel wrote

private:
    bool open_ = false;
    QByteArray incoming_;
};

// A job of one wait, its end handed to done.
inline std::unique_ptr<ModemJob> oneWait(ModemJob::Kind kind, std::function<Wait()> step,
                                         std::function<void(const Outcome &)> done) {
    return std::make_unique<ModemJob>(
        kind, QList<ModemJob::Step>{std::move(step)}, [done] { done(Outcome{}); }, done);
}

}  // namespace klaxor::test
