#include "trayicon.h"

#include "core/version.h"
#include "ui/paintedicon.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>
#include <QWidget>

namespace klaxor {

namespace {

using Picture = TrayState::Picture;

QColor discColour(Picture picture) {
    switch (picture) {
    case Picture::Listening: return QColor(0x2e, 0x9e, 0x4f);
    case Picture::CountingDown: return QColor(0xf0, 0xa2, 0x02);
    case Picture::Paging: return QColor(0xd7, 0x26, 0x38);
    case Picture::Grace: return QColor(0x2f, 0x6f, 0xd0);
    case Picture::NotListening: break;
    }
    return QColor(0x70, 0x76, 0x7c);
}

// A coloured disc with a white sign for the state, in the square r; the
// suspended mark is a dark badge with a pause sign at the lower right.
void paintPicture(QPainter &p, const QRectF &r, Picture picture, bool suspended) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = r.width() / 16.0;
    const QPointF c = r.center();
    p.setPen(QPen(QColor(0, 0, 0, 120), 0.6 * u));
    p.setBrush(discColour(picture));
    p.drawEllipse(c, 7.4 * u, 7.4 * u);
    QPen white(Qt::white, 1.5 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(white);
    p.setBrush(Qt::NoBrush);
    switch (picture) {
    case Picture::Listening:
        // A bell's ear: two arcs about a dot.
        p.setBrush(Qt::white);
        p.drawEllipse(c, 1.6 * u, 1.6 * u);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - 4.2 * u, c.y() - 4.2 * u, 8.4 * u, 8.4 * u), -45 * 16, 90 * 16);
        p.drawArc(QRectF(c.x() - 4.2 * u, c.y() - 4.2 * u, 8.4 * u, 8.4 * u), 135 * 16, 90 * 16);
        break;
    case Picture::CountingDown:
        // A clock face.
        p.drawEllipse(c, 4.4 * u, 4.4 * u);
        p.drawLine(c, c + QPointF(0, -3 * u));
        p.drawLine(c, c + QPointF(2.2 * u, 0));
        break;
    case Picture::Paging:
        // Waves going out.
        p.setBrush(Qt::white);
        p.drawEllipse(c, 1.4 * u, 1.4 * u);
        p.setBrush(Qt::NoBrush);
        for (qreal rad : {3.4, 5.4}) {
            const QRectF arc(c.x() - rad * u, c.y() - rad * u, 2 * rad * u, 2 * rad * u);
            p.drawArc(arc, -40 * 16, 80 * 16);
            p.drawArc(arc, 140 * 16, 80 * 16);
        }
        break;
    case Picture::Grace: {
        // An hourglass.
        QPainterPath glass;
        glass.moveTo(c + QPointF(-3 * u, -4 * u));
        glass.lineTo(c + QPointF(3 * u, -4 * u));
        glass.lineTo(c + QPointF(-3 * u, 4 * u));
        glass.lineTo(c + QPointF(3 * u, 4 * u));
        glass.closeSubpath();
        p.drawPath(glass);
        break;
    }
    case Picture::NotListening:
        p.drawLine(c + QPointF(-3.2 * u, -3.2 * u), c + QPointF(3.2 * u, 3.2 * u));
        p.drawLine(c + QPointF(3.2 * u, -3.2 * u), c + QPointF(-3.2 * u, 3.2 * u));
        break;
    }
    if (suspended) {
        const QPointF b = r.topLeft() + QPointF(11.5 * u, 11.5 * u);
        p.setPen(QPen(Qt::white, 0.7 * u));
        p.setBrush(QColor(0x20, 0x20, 0x20));
        p.drawEllipse(b, 4.2 * u, 4.2 * u);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(b.x() - 2 * u, b.y() - 2.2 * u, 1.4 * u, 4.4 * u));
        p.drawRect(QRectF(b.x() + 0.6 * u, b.y() - 2.2 * u, 1.4 * u, 4.4 * u));
    }
    p.restore();
}

class PictureEngine final : public PaintedIconEngine {
public:
    PictureEngine(Picture picture, bool suspended) : picture_(picture), suspended_(suspended) {}
    void paintSquare(QPainter &painter, const QRectF &square) override {
        paintPicture(painter, square, picture_, suspended_);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }
    QIconEngine *clone() const override { return new PictureEngine(picture_, suspended_); }
    QString key() const override { return QStringLiteral("klaxor-tray"); }

private:
    Picture picture_;
    bool suspended_;
};

}  // namespace

QIcon TrayIcon::picture(TrayState::Picture picture, bool suspended) {
    return QIcon(new PictureEngine(picture, suspended));
}

TrayIcon::TrayIcon(TrayState &state, QWidget &window, QObject *parent)
    : QObject(parent), state_(state), window_(window), menu_(std::make_unique<QMenu>()),
      icon_(new QSystemTrayIcon(this)), shownPicture_(state.picture()) {
    QAction *show = menu_->addAction(tr("&Show"), this, &TrayIcon::showWindow);
    show->setObjectName(QStringLiteral("mnutrayshow"));
    menu_->setDefaultAction(show);
    menu_->addSeparator();
    // The File menu's own actions: the same texts, and Exit through the engine.
    for (const char *name : {"mnutest", "mnususpend", "mnuenable", "mnuexit"})
        if (auto *action = window_.findChild<QAction *>(QLatin1String(name))) {
            if (QLatin1String(name) == QLatin1String("mnuexit")) menu_->addSeparator();
            menu_->addAction(action);
        }
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) showWindow();
    });
    connect(&state_, &TrayState::changed, this, &TrayIcon::showState);
    icon_->setIcon(picture(state_.picture(), state_.suspended()));
    shownSuspended_ = state_.suspended();
    icon_->setToolTip(state_.toolTip());
    window_.installEventFilter(this);
    // Shown even with no tray yet: Qt puts it there once a tray host starts.
    icon_->show();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::showState() {
    icon_->setToolTip(state_.toolTip());
    // The tooltip changes every second of a countdown; the picture seldom.
    if (state_.picture() == shownPicture_ && state_.suspended() == shownSuspended_) return;
    shownPicture_ = state_.picture();
    shownSuspended_ = state_.suspended();
    icon_->setIcon(picture(shownPicture_, shownSuspended_));
}

void TrayIcon::showWindow() {
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
}

void TrayIcon::notify(const QString &title, const QString &text, bool bad) {
    icon_->showMessage(title, text, bad ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
    emit notified(title, text);
}

bool TrayIcon::inTray() const {
    if (trayPresent_) return trayPresent_();
    return icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &window_ && event->type() == QEvent::Close && closeToTray_ && closeToTray_() && inTray()) {
        event->ignore();
        window_.hide();
        // The way every notice goes: the notification service, else the balloon.
        if (!std::exchange(toldClosed_, true))
            state_.tell(TrayState::Notice::ClosedToTray, productTitle(),
                        tr("Klaxor keeps running in the tray and pages as before. File > Exit ends it."));
        return true;
    }
    if (watched == &window_ && event->type() == QEvent::WindowStateChange && window_.isMinimized() && inTray())
        // After the change is done: hiding inside it confuses some window managers.
        QMetaObject::invokeMethod(&window_, &QWidget::hide, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

}  // namespace klaxor
