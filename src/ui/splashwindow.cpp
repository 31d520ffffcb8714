/*
 * Shows a picture in a frameless window centred on the primary screen, then gives way to the
 * handOver callback. The constructor builds the window and starts the timer at once, so ticks
 * count whether or not the window is shown. The third tick hides it, runs the callback and then
 * emits handedOver.
 */
#include "splashwindow.h"

#include "ui/productpicture.h"

#include "core/version.h"

#include "core/clock.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace klaxor {

namespace {
constexpr QSize kPictureSize(440, 260);
}  // namespace

SplashWindow::SplashWindow(Clock &clock, HandOver handOver, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), handOver_(std::move(handOver)),
      splashTimer_(clock.createTimer(this)) {
    setObjectName(QStringLiteral("frmsplash"));
    setWindowTitle(productTitle());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frsplash"));
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(1);
    layout->addWidget(frame);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(1, 1, 1, 1);
    picture_ = new QLabel(frame);
    picture_->setObjectName(QStringLiteral("Picture1"));
    picture_->setPixmap(productPicture(kPictureSize, picture_->devicePixelRatioF()));
    picture_->setAlignment(Qt::AlignCenter);
    inner->addWidget(picture_);
    // Taken only once the picture is in the layout, since the hint comes from it.
    setFixedSize(sizeHint());

    splashTimer_->setObjectName(QStringLiteral("tmrsplash"));
    connect(splashTimer_, &Timer::timeout, this, &SplashWindow::tick);
    splashTimer_->start(1000);
}

SplashWindow::~SplashWindow() = default;

void SplashWindow::showEvent(QShowEvent *event) {
    const qreal ratio = devicePixelRatioF();
    // Null after tick() has cleared it; a different ratio means the picture was drawn for another
    // screen scale.
    if (picture_->pixmap().isNull() || picture_->pixmap().devicePixelRatio() != ratio)
        picture_->setPixmap(productPicture(kPictureSize, ratio));
    // Window managers place splash windows anywhere; centre it ourselves.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r = rect();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    QWidget::showEvent(event);
}

void SplashWindow::tick() {
    ++ticks_;
    // Ticks 1 and 2 only count. Testing for exactly 3 also keeps the hand-over from running twice
    // if handOver_ lets a fourth tick in before the timer stops.
    if (ticks_ != 3) return;
    hide();
    // It stays loaded, but its picture and window need no memory while hidden.
    picture_->clear();
    destroy();
    if (handOver_) handOver_();
    splashTimer_->stop();
    emit handedOver();
}

}  // namespace klaxor
