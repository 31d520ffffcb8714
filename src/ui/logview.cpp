#include "logview.h"

#include "logscrollbar.h"

#include <QPaintEvent>
#include <QPainter>

namespace klaxor {

namespace {
constexpr int kMargin = 4;
}

LogView::LogView(QWidget *parent) : QAbstractScrollArea(parent) {
    bar_ = new LogScrollBar(this);
    setVerticalScrollBar(bar_);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    bar_->setSingleStep(1);
}

int LogView::rowHeight() const { return qMax(1, fontMetrics().lineSpacing()); }

int LogView::visibleRows() const { return qMax(1, (viewport()->height() - kMargin) / rowHeight()); }

QSize LogView::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    return {fm.averageCharWidth() * 72 + 2 * kMargin + bar_->sizeHint().width() + 2 * frameWidth(),
            rowHeight() * 12 + 2 * kMargin};
}

void LogView::updateScrollBar() {
    bar_->setPageStep(visibleRows());
    bar_->setRange(0, qMax(0, shown_ - visibleRows()));
}

void LogView::append(const QString &line) {
    lines_.append(line);
    // Many lines may come in one turn of the event loop; the view catches up
    // once, after them.
    if (syncPending_) return;
    syncPending_ = true;
    follow_ = bar_->value() == bar_->maximum();
    QMetaObject::invokeMethod(this, &LogView::sync, Qt::QueuedConnection);
}

void LogView::sync() {
    syncPending_ = false;
    const int firstNew = shown_;
    shown_ = int(lines_.size());
    bar_->beginChange();
    updateScrollBar();
    if (follow_) bar_->setValue(bar_->maximum());  // moves the pixels already shown
    bar_->endChange();
    // The new rows. Scrolling exposes only the bottom strip of the view, which
    // is not where rows lie when the view is not a whole number of rows high.
    const int y = kMargin + (firstNew - bar_->value()) * rowHeight();
    if (y < viewport()->height()) viewport()->update(0, y, viewport()->width(), viewport()->height() - y);
}

void LogView::clear() {
    lines_.clear();
    shown_ = 0;
    updateScrollBar();
    viewport()->update();
}

void LogView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

void LogView::scrollContentsBy(int, int dy) {
    viewport()->scroll(0, dy * rowHeight());
    // Moved pixels would leave part of a line in the top margin.
    viewport()->update(0, 0, viewport()->width(), kMargin);
}

void LogView::paintEvent(QPaintEvent *event) {
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Text));
    const int h = rowHeight();
    const int top = bar_->value();
    const QRect dirty = event->rect();
    const int first = top + qMax(0, (dirty.top() - kMargin) / h);
    const int last = qMin(int(lines_.size()) - 1, top + (dirty.bottom() - kMargin) / h);
    const int ascent = fontMetrics().ascent();
    for (int row = first; row <= last; ++row)
        p.drawText(kMargin, kMargin + (row - top) * h + ascent, lines_.at(row));
}

}  // namespace klaxor
