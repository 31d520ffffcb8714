/*
 * Bytes gather in partial_ until a line end, the size limit or the timer makes them a line in
 * lines_. That always goes through complete(), which stops the timer and sets whether the rest of
 * the line is dropped.
 */
#include "linereader.h"

#include <utility>

namespace klaxor {

LineReader::LineReader(Clock *clock, QObject *parent) : QObject(parent) {
    if (!clock) return;
    timer_ = clock->createTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &Timer::timeout, this, [this] {
        if (partial_.isEmpty()) return;
        complete(true);
        emit lineTimedOut();
    });
}

void LineReader::append(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            // For "\r\n" the "\n" finds partial_ empty, so no empty line is queued.
            if (!partial_.isEmpty()) complete(false);
            skipRest_ = false;
            continue;
        }
        if (skipRest_) continue;
        // Started by the first character only, so later ones do not extend the wait.
        if (partial_.isEmpty() && timer_ && timed_) timer_->start(kLineWaitMs);
        partial_ += c;
        if (partial_.size() >= kMaxLine) complete(true);
    }
}

void LineReader::setTimed(bool on) {
    if (on == timed_ || !timer_) return;
    timed_ = on;
    if (!on)
        timer_->stop();
    else if (!partial_.isEmpty())
        timer_->start(kLineWaitMs);
}

void LineReader::endLine() {
    if (!partial_.isEmpty()) complete(true);
}

void LineReader::clear() {
    if (timer_) timer_->stop();
    partial_.clear();
    lines_.clear();
    skipRest_ = false;
}

void LineReader::complete(bool skipRest) {
    if (timer_) timer_->stop();
    lines_.append(std::exchange(partial_, {}));
    skipRest_ = skipRest;
}

}  // namespace klaxor
