#pragma once
// The splash window: the program's first window. On its timer's third
// tick it hides and hands over to the main window, which is created
// only then (its creation runs the engine's start-up).

#include <QWidget>
#include <functional>

class QLabel;

namespace klaxor {

class Clock;
class Timer;

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    using HandOver = std::function<void()>;

    SplashWindow(Clock &clock, HandOver handOver, QWidget *parent = nullptr);
    ~SplashWindow() override;

signals:
    void handedOver();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tick();

    QLabel *picture_;
    HandOver handOver_;
    Timer *splashTimer_;
    qint16 ticks_ = 0;
};

}  // namespace klaxor
