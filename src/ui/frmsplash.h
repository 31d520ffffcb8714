#pragma once
// The splash window: the program's first window. On the third tick of
// tmrsplash it hides and hands over to the main window, which is created
// only then (its creation runs the engine's start-up).

#include <QWidget>
#include <functional>

class QFrame;
class QLabel;

namespace klaxor {

class Clock;
class Timer;

// The product picture (pager, bell, name and version), painted so it needs
// no image plugin; also the source of the window icon.
QPixmap productPicture(const QSize &size);
QIcon productIcon();
// The icon's picture at one size. Taken from the icon, a pixmap would go
// through the pixmap cache, whose clean-up timer then wakes the program
// every 30 seconds for good.
QPixmap productPixmap(int side);

class FrmSplash : public QWidget {
    Q_OBJECT
public:
    using HandOver = std::function<void()>;

    FrmSplash(Clock &clock, HandOver handOver, QWidget *parent = nullptr);
    ~FrmSplash() override;

    Timer *tmrsplash() const { return tmrsplash_; }
    int ticks() const { return ticks_; }

    QFrame *frsplash;
    QLabel *Picture1;

signals:
    void handedOver();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tick();

    HandOver handOver_;
    Timer *tmrsplash_;
    qint16 ticks_ = 0;
};

}  // namespace klaxor
