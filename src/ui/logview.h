#pragma once
// The event log's list box. Lines are only ever appended or all cleared, so
// it paints just what changed: a new line costs one row, however long the
// log has grown.

#include <QAbstractScrollArea>
#include <QStringList>

namespace klaxor {

class LogScrollBar;

class LogView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget *parent = nullptr);

    void append(const QString &line);
    void clear();
    const QStringList &lines() const { return lines_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int rowHeight() const;
    int visibleRows() const;
    void updateScrollBar();
    void sync();

    LogScrollBar *bar_;
    QStringList lines_;
    int shown_ = 0;  // lines the scroll bar and the view account for
    bool syncPending_ = false;
    bool follow_ = true;
};

}  // namespace klaxor
