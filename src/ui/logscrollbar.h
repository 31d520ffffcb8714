#pragma once
// The log's scroll bar: looks and works as a QScrollBar, minus costs that a
// log adding lines for weeks should not pay on every line.
// - QScrollBar repaints all of itself on every change of range, though once
//   the log is long a new line moves the slider by less than a pixel, and
//   otherwise only the slider's ends move.
// - Qt's raster engine hands every fill and line of more than 95 rows to its
//   thread pool, so each repaint of a tall bar woke several threads for a few
//   microseconds of work each. Painted in strips of fewer rows, it stays on
//   this thread.

#include <QImage>
#include <QScrollBar>
#include <QStyle>

class QStyleOptionSlider;

namespace klaxor {

class LogScrollBar final : public QScrollBar {
public:
    explicit LogScrollBar(QWidget *parent = nullptr);

    // Changes of range and value between these repaint once, at the end.
    void beginChange() { changing_ = true; }
    void endChange();

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // What a repaint would show differently.
    struct Look {
        QRect slider;
        bool atMin = false, atMax = false;
        int state = 0, active = 0;
        bool operator==(const Look &) const = default;
        bool sameButSlider(const Look &o) const {
            return atMin == o.atMin && atMax == o.atMax && state == o.state && active == o.active;
        }
    };
    Look lookOf(const QStyleOptionSlider &opt) const;
    QStyleOptionSlider options() const;
    QStyle::SubControl controlAt(const QPoint &pos) const;
    QRect endRows(int from, int to) const;
    void repaintChanges();

    QImage strip_;
    bool changing_ = false;
    QStyle::SubControl pressed_ = QStyle::SC_None;
    Look shown_;  // as last painted
};

}  // namespace klaxor
