#include "logscrollbar.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace klaxor {

namespace {
constexpr int kStripRows = 90;
}

LogScrollBar::LogScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent) {
    // Opaque, so a repaint of the bar does not repaint what is behind it.
    setAutoFillBackground(true);
}

void LogScrollBar::endChange() {
    changing_ = false;
    repaintChanges();
}

void LogScrollBar::sliderChange(SliderChange) {
    if (!changing_) repaintChanges();
}

void LogScrollBar::repaintChanges() {
    const Look now = lookOf(options());
    if (now == shown_) return;
    if (now.sameButSlider(shown_) && !now.slider.isEmpty() && !shown_.slider.isEmpty()) {
        // Styles draw a vertical slider and its groove alike on every row
        // between the ends, so only the rows about each end change.
        update(endRows(shown_.slider.top(), now.slider.top()));
        update(endRows(shown_.slider.bottom(), now.slider.bottom()));
        return;
    }
    update();
}

QRect LogScrollBar::endRows(int from, int to) const {
    if (from == to) return {};
    const int room = width() / 2 + 2;  // for rounded ends
    return {0, qMin(from, to) - room, width(), qAbs(to - from) + 2 * room + 1};
}

LogScrollBar::Look LogScrollBar::lookOf(const QStyleOptionSlider &opt) const {
    return {style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
            opt.sliderValue == opt.minimum, opt.sliderValue == opt.maximum, int(opt.state), int(opt.activeSubControls)};
}

QStyle::SubControl LogScrollBar::controlAt(const QPoint &pos) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &opt, pos, this);
}

// What QScrollBar paints with: the pressed part sunken while the pointer is
// on it (the slider however far it is dragged), else the hovered part.
QStyleOptionSlider LogScrollBar::options() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_All;
    if (pressed_ != QStyle::SC_None) {
        opt.activeSubControls = pressed_;
        if (pressed_ == QStyle::SC_ScrollBarSlider || controlAt(mapFromGlobal(QCursor::pos())) == pressed_)
            opt.state |= QStyle::State_Sunken;
    } else if (underMouse()) {
        opt.activeSubControls = controlAt(mapFromGlobal(QCursor::pos()));
    }
    return opt;
}

void LogScrollBar::paintEvent(QPaintEvent *event) {
    const QStyleOptionSlider opt = options();
    shown_ = lookOf(opt);
    // Each strip is drawn on a picture of its own height: a clip would not
    // do, as styles set clips of their own while drawing.
    const qreal dpr = devicePixelRatioF();
    const QSize stripSize = QSize(width(), kStripRows) * dpr;
    if (strip_.size() != stripSize) {
        strip_ = QImage(stripSize, QImage::Format_ARGB32_Premultiplied);
        strip_.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    for (const QRect &dirty : event->region()) {
        for (int y = dirty.top(); y <= dirty.bottom(); y += kStripRows) {
            const int rows = qMin(kStripRows, dirty.bottom() + 1 - y);
            strip_.fill(palette().color(backgroundRole()));
            {
                QPainter sp(&strip_);
                sp.translate(0, -y);
                style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &sp, this);
            }
            p.drawImage(QRectF(0, y, width(), rows), strip_, QRectF(0, 0, width() * dpr, rows * dpr));
        }
    }
}

void LogScrollBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        pressed_ = controlAt(event->position().toPoint());
    else if (event->button() == Qt::MiddleButton &&
             style()->styleHint(QStyle::SH_ScrollBar_MiddleClickAbsolutePosition, nullptr, this))
        pressed_ = QStyle::SC_ScrollBarSlider;
    QScrollBar::mousePressEvent(event);
}

void LogScrollBar::mouseReleaseEvent(QMouseEvent *event) {
    if (!(event->buttons() & (Qt::LeftButton | Qt::MiddleButton))) pressed_ = QStyle::SC_None;
    QScrollBar::mouseReleaseEvent(event);
}

}  // namespace klaxor
