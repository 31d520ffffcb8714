#pragma once
// The event log's list box. Lines are only ever appended or all cleared, so
// it paints just what changed: a new line costs one row, however long the
// log has grown. Whole lines can be selected (mouse, Shift with the arrows,
// Ctrl+A) and copied (Ctrl+C, the context menu).

#include <QAbstractScrollArea>
#include <QHash>
#include <QStringList>

namespace klaxor {

class LogScrollBar;

class LogView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget *parent = nullptr);

    void append(const QString &line);
    // A line made of its parts: shown in three aligned columns (label,
    // date, time), the widest label setting the first; held, copied and
    // read as line.
    void append(const QString &line, const QString &label, const QString &date, const QString &time);
    void clear();
    const QStringList &lines() const { return lines_; }

    // The selected lines, first to last; empty when none is.
    QStringList selectedLines() const;
    void selectAll();
    void copy() const;

    QSize sizeHint() const override;
    // Where row's time is drawn, in the viewport (tests).
    QRect timeRect(int row) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int rowHeight() const;
    int visibleRows() const;
    void updateScrollBar();
    void sync();
    int rowAt(int y) const;
    // Selects from anchor to row (row alone without extend), and scrolls it into view.
    void selectTo(int row, bool extend);
    void setSelection(int anchor, int cursor);
    void updateRows(int from, int to);
    bool selected(int row) const;
    // The columns' widths for the parts of lines_[from] on; the whole view
    // is repainted when they widen.
    void measureColumns(int from);
    // The label column as drawn: the widest label, or less where the
    // view is too narrow for it and the date and time beside it.
    int labelColumnWidth() const;

    // Where a line's label, date and time are in it: a log keeps
    // thousands of lines, and three strings more for each cost as much again.
    struct Parts {
        int labelFrom = 0, labelLength = 0, dateFrom = -1, dateLength = 0, timeFrom = -1, timeLength = 0;
        bool whole() const { return dateFrom < 0; }
    };
    Parts partsOf(const QString &line, const QString &label, const QString &date, const QString &time) const;
    // One part of row's line, or of the parts kept apart when a line does
    // not hold them.
    QString part(int row, int which) const;

    LogScrollBar *bar_;
    QStringList lines_;
    QList<Parts> parts_;             // beside lines_; whole(): the line drawn whole
    QHash<int, QStringList> apart_;  // label, date and time of rows whose line does not hold them
    int labelWidth_ = 0;
    int dateWidth_ = 0;
    int timeWidth_ = 0;
    int shown_ = 0;  // lines the scroll bar and the view account for
    bool syncPending_ = false;
    bool follow_ = true;
    int anchor_ = -1;  // the selection runs from anchor_ to cursor_; -1: none
    int cursor_ = -1;
    class QAction *copyAction_;
};

}  // namespace klaxor
