/*
 * Turns the modem's lines, or bare rings, into calls with at most one caller told for each. A ring
 * or a line the parser takes restarts the call timer, whose end clears the state and tells that
 * the call is over. Finished reports are collected after each line, and again when the quiet timer
 * closes one still open.
 */
#include "callerwatch.h"

namespace klaxor {

CallerWatch::CallerWatch(Clock &clock, std::function<bool(QByteArrayView)> isRing, QObject *parent)
    : QObject(parent), isRing_(std::move(isRing)), quietTimer_(clock.createTimer(this)),
      callTimer_(clock.createTimer(this)), messageTimer_(clock.createTimer(this)) {
    for (Timer *t : {quietTimer_, callTimer_, messageTimer_}) t->setSingleShot(true);
    connect(quietTimer_, &Timer::timeout, this, [this] {
        parser_.endReport();
        takeReports();
    });
    connect(callTimer_, &Timer::timeout, this, [this] {
        // Before the signal, so a slot that asks inCall() or caller() finds no call.
        reset();
        emit callEnded();
    });
    connect(messageTimer_, &Timer::timeout, this, [this] {
        if (rang_ || caller_) return;
        reset();
        emit notACall();
    });
}

void CallerWatch::reset() {
    parser_.reset();
    for (Timer *t : {quietTimer_, callTimer_, messageTimer_}) t->stop();
    inCall_ = false;
    rang_ = false;
    caller_.reset();
}

void CallerWatch::feedLine(QByteArrayView text, bool unended) {
    line(text);
    if (unended) parser_.endReport();
    takeReports();
    // A report may still be coming.
    quietTimer_->start(kReportQuietMs);
}

void CallerWatch::ringHeard() {
    rang_ = true;
    messageTimer_->stop();
    activity();
}

void CallerWatch::line(QByteArrayView text) {
    if (isRing_(text)) {
        // A ring closes the report before it, so feedLine() collects that report at once.
        parser_.endReport();
        rang_ = true;
        messageTimer_->stop();
        activity();
    } else if (parser_.feedLine(text)) {
        activity();
    }
}

void CallerWatch::activity() {
    inCall_ = true;
    callTimer_->start(kCallGapMs);
}

void CallerWatch::takeReports() {
    for (const CallerId &report : parser_.takeReports()) {
        activity();
        if (caller_) continue;  // later reports of the same call add nothing
        if (report.isMessageOnly()) {
            // A second message-only report does not restart the wait: with reports at 0 and 1.5 s,
            // the timer still ends at 2 s.
            if (!rang_ && !messageTimer_->isActive()) messageTimer_->start(kMessageOnlyMs);
            continue;
        }
        messageTimer_->stop();
        caller_ = report;
        emit callerKnown(report);
    }
}

}  // namespace klaxor
