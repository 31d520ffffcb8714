#include "logview.h"

#include "logscrollbar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace klaxor {

namespace {
constexpr int kMargin = 4;

// What a screen reader gets: the log's name, and its newest line as the value.
class AccessibleLogView final : public QAccessibleWidget {
public:
    explicit AccessibleLogView(LogView *view) : QAccessibleWidget(view, QAccessible::List) {}
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Value) return QAccessibleWidget::text(t);
        const QStringList &lines = static_cast<const LogView *>(widget())->lines();
        return lines.isEmpty() ? QString() : lines.last();
    }
};

QAccessibleInterface *accessibleLogView(const QString &className, QObject *object) {
    if (className == QLatin1String(LogView::staticMetaObject.className()))
        if (auto *view = qobject_cast<LogView *>(object)) return new AccessibleLogView(view);
    return nullptr;
}
}  // namespace

LogView::LogView(QWidget *parent) : QAbstractScrollArea(parent) {
    bar_ = new LogScrollBar(this);
    setVerticalScrollBar(bar_);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    bar_->setSingleStep(1);
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleLogView), true);
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);

    copyAction_ = new QAction(tr("&Copy"), this);
    copyAction_->setObjectName(QStringLiteral("mnucopy"));
    copyAction_->setShortcut(QKeySequence::Copy);
    copyAction_->setShortcutContext(Qt::WidgetShortcut);
    copyAction_->setEnabled(false);
    connect(copyAction_, &QAction::triggered, this, &LogView::copy);
    auto *selectAllAction = new QAction(tr("Select &All"), this);
    selectAllAction->setObjectName(QStringLiteral("mnuselectall"));
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setShortcutContext(Qt::WidgetShortcut);
    connect(selectAllAction, &QAction::triggered, this, &LogView::selectAll);
    addActions({copyAction_, selectAllAction});
    setContextMenuPolicy(Qt::ActionsContextMenu);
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

void LogView::append(const QString &line) { append(line, {}, {}, {}); }

void LogView::append(const QString &line, const QString &label, const QString &date, const QString &time) {
    const Parts parts = partsOf(line, label, date, time);
    if (parts.whole() && !(date.isEmpty() && time.isEmpty())) apart_.insert(int(lines_.size()), {label, date, time});
    lines_.append(line);
    parts_.append(parts);
    measureColumns(int(lines_.size()) - 1);
    if (QAccessible::isActive()) {  // no cost to a new line when nobody listens
        QAccessibleValueChangeEvent added(this, line);
        QAccessible::updateAccessibility(&added);
    }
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

LogView::Parts LogView::partsOf(const QString &line, const QString &label, const QString &date,
                                const QString &time) const {
    Parts p;
    if (date.isEmpty() && time.isEmpty()) return p;
    // In the order label, date, time; a part not found keeps all three apart.
    const qsizetype labelFrom = line.indexOf(label);
    if (labelFrom < 0) return p;
    const qsizetype dateFrom = line.indexOf(date, labelFrom + label.size());
    if (dateFrom < 0) return p;
    const qsizetype timeFrom = line.lastIndexOf(time);
    if (timeFrom < dateFrom + date.size()) return p;
    p.labelFrom = int(labelFrom);
    p.labelLength = int(label.size());
    p.dateFrom = int(dateFrom);
    p.dateLength = int(date.size());
    p.timeFrom = int(timeFrom);
    p.timeLength = int(time.size());
    return p;
}

QString LogView::part(int row, int which) const {
    const Parts &p = parts_.at(row);
    if (p.whole()) return apart_.value(row).value(which);
    const QString &line = lines_.at(row);
    switch (which) {
    case 0: return line.mid(p.labelFrom, p.labelLength);
    case 1: return line.mid(p.dateFrom, p.dateLength);
    default: return line.mid(p.timeFrom, p.timeLength);
    }
}

void LogView::measureColumns(int from) {
    const QFontMetrics fm = fontMetrics();
    int label = labelWidth_, date = dateWidth_, time = timeWidth_;
    for (int i = from; i < parts_.size(); ++i) {
        if (parts_.at(i).whole() && !apart_.contains(i)) continue;
        label = qMax(label, fm.horizontalAdvance(part(i, 0)));
        date = qMax(date, fm.horizontalAdvance(part(i, 1)));
        time = qMax(time, fm.horizontalAdvance(part(i, 2)));
    }
    if (label == labelWidth_ && date == dateWidth_ && time == timeWidth_) return;
    labelWidth_ = label;
    dateWidth_ = date;
    timeWidth_ = time;
    viewport()->update();
}

void LogView::changeEvent(QEvent *event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    labelWidth_ = dateWidth_ = timeWidth_ = 0;
    measureColumns(0);
}

void LogView::clear() {
    lines_.clear();
    parts_.clear();
    apart_.clear();
    labelWidth_ = dateWidth_ = timeWidth_ = 0;
    shown_ = 0;
    anchor_ = cursor_ = -1;
    copyAction_->setEnabled(false);
    updateScrollBar();
    viewport()->update();
}

void LogView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
    viewport()->update();  // the labels are cut to the new width
}

void LogView::scrollContentsBy(int, int dy) {
    viewport()->scroll(0, dy * rowHeight());
    // Moved pixels would leave part of a line in the top margin.
    viewport()->update(0, 0, viewport()->width(), kMargin);
}

void LogView::paintEvent(QPaintEvent *event) {
    QPainter p(viewport());
    const int h = rowHeight();
    const int top = bar_->value();
    const QRect dirty = event->rect();
    const int first = top + qMax(0, (dirty.top() - kMargin) / h);
    const int last = qMin(shown_ - 1, top + (dirty.bottom() - kMargin) / h);
    const int ascent = fontMetrics().ascent();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QFontMetrics fm = fontMetrics();
    const int gap = 4 * fm.horizontalAdvance(QLatin1Char(' '));
    const int label = labelColumnWidth();
    const int wholeWidth = viewport()->width() - 2 * kMargin;
    for (int row = first; row <= last; ++row) {
        const int y = kMargin + (row - top) * h;
        if (selected(row)) {
            p.fillRect(0, y, viewport()->width(), h, palette().brush(group, QPalette::Highlight));
            p.setPen(palette().color(group, QPalette::HighlightedText));
        } else {
            p.setPen(palette().color(group, QPalette::Text));
        }
        if (parts_.at(row).whole() && !apart_.contains(row)) {
            p.drawText(kMargin, y + ascent, fm.elidedText(lines_.at(row), Qt::ElideRight, wholeWidth));
            continue;
        }
        p.drawText(kMargin, y + ascent, fm.elidedText(part(row, 0), Qt::ElideRight, label));
        p.drawText(kMargin + label + gap, y + ascent, part(row, 1));
        p.drawText(timeRect(row).left(), y + ascent, part(row, 2));
    }
}

int LogView::labelColumnWidth() const {
    // The date and time keep their place at the right; a label too long
    // for what is left is cut short, never the time.
    const int gap = 4 * fontMetrics().horizontalAdvance(QLatin1Char(' '));
    const int room = viewport()->width() - 2 * kMargin - gap - dateWidth_ - gap - timeWidth_;
    return qBound(qMin(labelWidth_, 8 * fontMetrics().averageCharWidth()), room, labelWidth_);
}

QRect LogView::timeRect(int row) const {
    const QFontMetrics fm = fontMetrics();
    const int gap = 4 * fm.horizontalAdvance(QLatin1Char(' '));
    const int x = kMargin + labelColumnWidth() + gap + dateWidth_ + gap;
    return {x, kMargin + (row - bar_->value()) * rowHeight(), fm.horizontalAdvance(part(row, 2)), rowHeight()};
}

bool LogView::selected(int row) const {
    return anchor_ >= 0 && row >= qMin(anchor_, cursor_) && row <= qMax(anchor_, cursor_);
}

QStringList LogView::selectedLines() const {
    if (anchor_ < 0) return {};
    return lines_.mid(qMin(anchor_, cursor_), qAbs(cursor_ - anchor_) + 1);
}

void LogView::copy() const {
    const QStringList chosen = selectedLines();
    if (!chosen.isEmpty()) QApplication::clipboard()->setText(chosen.join(QLatin1Char('\n')));
}

void LogView::selectAll() {
    if (shown_ == 0) return;
    setSelection(0, shown_ - 1);
}

int LogView::rowAt(int y) const { return qBound(0, bar_->value() + (y - kMargin) / rowHeight(), shown_ - 1); }

void LogView::updateRows(int from, int to) {
    // Only the rows whose look changed, as far as they are in view.
    const int top = bar_->value();
    const int h = rowHeight();
    const int y0 = qMax(0, kMargin + (qMin(from, to) - top) * h);
    const int y1 = qMin(viewport()->height(), kMargin + (qMax(from, to) - top + 1) * h);
    if (y1 > y0) viewport()->update(0, y0, viewport()->width(), y1 - y0);
}

void LogView::setSelection(int anchor, int cursor) {
    // Repaints only the rows that went in or out of the selection.
    const bool had = anchor_ >= 0;
    const int a1 = qMin(anchor_, cursor_), a2 = qMax(anchor_, cursor_);
    anchor_ = anchor;
    cursor_ = cursor;
    copyAction_->setEnabled(true);
    const int b1 = qMin(anchor_, cursor_), b2 = qMax(anchor_, cursor_);
    if (!had || a2 < b1 || b2 < a1) {
        if (had) updateRows(a1, a2);
        updateRows(b1, b2);
        return;
    }
    if (a1 != b1) updateRows(qMin(a1, b1), qMax(a1, b1) - 1);
    if (a2 != b2) updateRows(qMin(a2, b2) + 1, qMax(a2, b2));
}

void LogView::selectTo(int row, bool extend) {
    if (shown_ == 0) return;
    row = qBound(0, row, shown_ - 1);
    // Into view, whole, before the rows are marked for painting where they now are.
    if (row < bar_->value())
        bar_->setValue(row);
    else if (row >= bar_->value() + visibleRows())
        bar_->setValue(row - visibleRows() + 1);
    setSelection(extend && anchor_ >= 0 ? anchor_ : row, row);
}

void LogView::keyPressEvent(QKeyEvent *event) {
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const int at = cursor_ < 0 ? (event->key() == Qt::Key_Up ? shown_ : -1) : cursor_;
    switch (event->key()) {
    case Qt::Key_Up: selectTo(at - 1, extend); break;
    case Qt::Key_Down: selectTo(at + 1, extend); break;
    case Qt::Key_PageUp: selectTo(at - visibleRows(), extend); break;
    case Qt::Key_PageDown: selectTo(at + visibleRows(), extend); break;
    case Qt::Key_Home: selectTo(0, extend); break;
    case Qt::Key_End: selectTo(shown_ - 1, extend); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void LogView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || shown_ == 0) return QAbstractScrollArea::mousePressEvent(event);
    selectTo(rowAt(event->position().toPoint().y()), event->modifiers() & Qt::ShiftModifier);
}

void LogView::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton) || anchor_ < 0) return QAbstractScrollArea::mouseMoveEvent(event);
    selectTo(rowAt(event->position().toPoint().y()), true);
}

void LogView::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    if (anchor_ >= 0) updateRows(anchor_, cursor_);  // the selection's active colours
}

void LogView::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (anchor_ >= 0) updateRows(anchor_, cursor_);
}

}  // namespace klaxor
