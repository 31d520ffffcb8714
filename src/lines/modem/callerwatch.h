#pragma once
// Who is calling: groups what the modem sends into calls (one call from its
// first ring or report until kCallGapMs pass with neither) and tells once
// per call who the caller is.

#include "core/clock.h"
#include "modem/callerid.h"

#include <QObject>
#include <functional>
#include <optional>

namespace klaxor {

class CallerWatch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCallGapMs = 8'000;
    // A formatted report is whole once the line has been quiet this long.
    static constexpr qint64 kReportQuietMs = 200;
    // A report with nothing but MESG is a call only if a ring follows within this.
    static constexpr qint64 kMessageOnlyMs = 2'000;

    // isRing: whether a whole line is the modem's ring.
    CallerWatch(Clock &clock, std::function<bool(QByteArrayView)> isRing, QObject *parent = nullptr);

    // One whole line as the modem sent it, without its line end; unended:
    // made whole by the quiet after it, which ends a report too.
    void feedLine(QByteArrayView line, bool unended = false);
    // A ring, where no caller ID is read: it only keeps the call going.
    void ringHeard();
    bool inCall() const { return inCall_; }
    // The caller of the call going on, once known.
    const std::optional<CallerId> &caller() const { return caller_; }
    // Forgets the call going on and anything half read.
    void reset();

signals:
    // Once per call, when the first report that names someone is whole.
    void callerKnown(const klaxor::CallerId &caller);
    // The call so far is one message-only report, and no ring followed it.
    void notACall();
    void callEnded();

private:
    void line(QByteArrayView text);
    void activity();
    void takeReports();

    std::function<bool(QByteArrayView)> isRing_;
    CallerIdParser parser_;
    Timer *quietTimer_;
    Timer *callTimer_;
    Timer *messageTimer_;
    bool inCall_ = false;
    bool rang_ = false;
    std::optional<CallerId> caller_;
};

}  // namespace klaxor
