#include "productpicture.h"

#include "core/version.h"
#include "ui/paintedicon.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace klaxor {

namespace {

constexpr QSizeF kPictureSize(440, 260);

// A pager with its display and buttons, in the box r, with ringing waves.
void paintPager(QPainter &p, const QRectF &r, bool waves) {
    const qreal u = r.width() / 100.0;
    const QRectF body(r.left() + 18 * u, r.top() + 22 * u, 64 * u, 56 * u);
    QLinearGradient shell(body.topLeft(), body.bottomLeft());
    shell.setColorAt(0, QColor(0x5c, 0x67, 0x73));
    shell.setColorAt(1, QColor(0x2b, 0x31, 0x38));
    p.setPen(QPen(QColor(0xd8, 0xdd, 0xe2), 1.6 * u));
    p.setBrush(shell);
    p.drawRoundedRect(body, 9 * u, 9 * u);

    const QRectF lcd(body.left() + 7 * u, body.top() + 7 * u, body.width() - 14 * u, 24 * u);
    p.setPen(QPen(QColor(0x1e, 0x24, 0x2a), 1.2 * u));
    p.setBrush(QColor(0xa8, 0xd5, 0x6b));
    p.drawRoundedRect(lcd, 3 * u, 3 * u);
    // The bold face the name and the window's group titles use already: a
    // font of its own for two digits held 160 kB of it for the whole run.
    QFont digits(QStringLiteral("Sans Serif"));
    digits.setBold(true);
    digits.setPixelSize(qMax(1, int(17 * u)));
    p.setFont(digits);
    p.setPen(QColor(0x1f, 0x3a, 0x12));
    p.drawText(lcd, Qt::AlignCenter, QStringLiteral("1#"));

    p.setPen(Qt::NoPen);
    const QColor keys[] = {QColor(0xe6, 0x39, 0x46), QColor(0xf1, 0xfa, 0xee), QColor(0xf1, 0xfa, 0xee)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(keys[i]);
        p.drawEllipse(QPointF(body.left() + (16 + 16 * i) * u, body.bottom() - 12 * u), 4.5 * u, 4.5 * u);
    }

    if (!waves) return;
    p.setBrush(Qt::NoBrush);
    const QPointF c = body.center();
    for (int i = 0; i < 2; ++i) {
        p.setPen(QPen(QColor(0xff, 0xd2, 0x3f), (3.2 - i) * u, Qt::SolidLine, Qt::RoundCap));
        const qreal rad = (40 + 9 * i) * u;
        const QRectF arc(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad);
        p.drawArc(arc, -35 * 16, 70 * 16);
        p.drawArc(arc, 145 * 16, 70 * 16);
    }
}

// A small bell, centred on c, radius about s.
void paintBell(QPainter &p, const QPointF &c, qreal s) {
    QPainterPath bell;
    bell.moveTo(c.x() - s, c.y() + 0.55 * s);
    bell.cubicTo(c.x() - 0.75 * s, c.y() + 0.2 * s, c.x() - 0.8 * s, c.y() - 0.9 * s, c.x(), c.y() - 0.9 * s);
    bell.cubicTo(c.x() + 0.8 * s, c.y() - 0.9 * s, c.x() + 0.75 * s, c.y() + 0.2 * s, c.x() + s, c.y() + 0.55 * s);
    bell.closeSubpath();
    p.setPen(QPen(QColor(0x7a, 0x52, 0x00), 0.08 * s));
    p.setBrush(QColor(0xff, 0xd2, 0x3f));
    p.drawPath(bell);
    p.drawEllipse(QPointF(c.x(), c.y() + 0.72 * s), 0.2 * s, 0.2 * s);
}

}  // namespace

namespace {
// Painted in device pixels, so a screen at scale 2 gets a sharp picture.
QPixmap devicePixmap(const QSize &size, qreal ratio) {
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}
}  // namespace

QPixmap productPicture(const QSize &size, qreal ratio) {
    QPixmap pixmap = devicePixmap(size, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size.width() / kPictureSize.width(), size.height() / kPictureSize.height());

    const QRectF all(QPointF(0, 0), kPictureSize);
    QLinearGradient sky(all.topLeft(), all.bottomLeft());
    sky.setColorAt(0, QColor(0x1d, 0x35, 0x57));
    sky.setColorAt(1, QColor(0x0b, 0x1a, 0x2e));
    p.fillRect(all, sky);
    p.setPen(QPen(QColor(0xff, 0xd2, 0x3f), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(all.adjusted(1.5, 1.5, -1.5, -1.5));

    paintPager(p, QRectF(20, 50, 170, 170), true);
    paintBell(p, QPointF(395, 58), 22);

    QFont name(QStringLiteral("Sans Serif"));
    name.setBold(true);
    name.setPixelSize(54);
    p.setFont(name);
    p.setPen(QColor(0xff, 0xd2, 0x3f));
    p.drawText(QRectF(200, 80, 230, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Klaxor!"));

    QFont version(QStringLiteral("Sans Serif"));
    version.setPixelSize(22);
    p.setFont(version);
    p.setPen(QColor(0xf1, 0xfa, 0xee));
    p.drawText(QRectF(202, 150, 230, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QCoreApplication::translate("klaxor::SplashWindow", "Version %1").arg(QLatin1String(kVersion)));

    QFont line(QStringLiteral("Sans Serif"));
    line.setPixelSize(13);
    p.setFont(line);
    p.setPen(QColor(0xa8, 0xb8, 0xc8));
    p.drawText(QRectF(202, 185, 230, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("A call on your modem line\nbecomes a page."));
    return pixmap;
}

QPixmap productPixmap(int side, qreal ratio) {
    QPixmap pixmap = devicePixmap(QSize(side, side), ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Waves would be mush at the smallest sizes; without them the pager
    // alone fills the picture. The waves reach the box's edges, so with
    // them the box keeps a pixel clear all round.
    const bool waves = side >= 32;
    const QRectF all(0, 0, side, side);
    const qreal grow = waves ? -1 : side * 0.12;
    paintPager(p, all.adjusted(-grow, -grow, grow, grow), waves);
    return pixmap;
}

namespace {
// Painted at the size asked for, when it is asked for: where the desktop
// takes the program's icon from its desktop file, none is ever painted,
// and the digits' font is never loaded at six sizes.
class ProductIconEngine final : public PaintedIconEngine {
public:
    void paintSquare(QPainter &painter, const QRectF &square) override {
        painter.drawPixmap(square.topLeft().toPoint(),
                           productPixmap(int(square.width()), painter.device()->devicePixelRatioF()));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
    }
    QIconEngine *clone() const override { return new ProductIconEngine; }
    QString key() const override { return QStringLiteral("klaxor-product"); }
};
}  // namespace

QIcon productIcon() { return QIcon(new ProductIconEngine); }

}  // namespace klaxor
