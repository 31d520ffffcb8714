#pragma once
// A modem sequence: steps run in order, each ending in a wait on the modem
// dialogue. A step may fail the sequence; a failed wait fails it too.

#include <QList>
#include <QString>
#include <functional>

namespace klaxor {

class ModemDialogue;

struct Wait {
    enum Kind { None, Ok, OkLine, Pause, Fail } kind = None;
    double seconds = 0;
    QString reason;
    // "ERROR" ends the wait and the sequence goes on; see lastOutcome().
    bool errorGoesOn = false;

    static Wait next() { return {}; }
    static Wait ok() { return {Ok, 0, {}}; }
    static Wait pause(double s) { return {Pause, s, {}}; }
    static Wait fail(const QString &why) { return {Fail, 0, why}; }
    // "OK" as a whole line; with errorGoesOn, a modem that refuses the
    // command with "ERROR" lets the next step decide.
    static Wait okLine(bool errorGoesOn = false) { return {OkLine, 0, {}, errorGoesOn}; }
};

class Sequence {
public:
    using Step = std::function<Wait()>;

    // name says which sequence it is in the traces (klaxor.engine).
    Sequence(ModemDialogue &dialogue, QString name, QList<Step> steps, std::function<void()> finished,
             std::function<void(const QString &)> failed);
    ~Sequence();
    Sequence(const Sequence &) = delete;
    Sequence &operator=(const Sequence &) = delete;

    void start();
    // Adds steps after the last; a step that decides which way the rest
    // goes calls this once with the steps of its branch.
    void then(QList<Step> steps) { steps_.append(std::move(steps)); }
    // How the last wait ended.
    bool lastOk() const { return lastOk_; }

private:
    void run(qsizetype index);
    void fail(const QString &reason);

    ModemDialogue &dialogue_;
    QString name_;
    QList<Step> steps_;
    std::function<void()> finished_;
    std::function<void(const QString &)> failed_;
    bool lastOk_ = true;
    bool running_ = false;
};

}  // namespace klaxor
