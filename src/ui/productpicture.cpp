#include "productpicture.h"

#include "core/version.h"
#include "ui/paintedicon.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace klaxor {

namespace {

constexpr QSizeF kPictureSize(440, 260);

// Every outline here is filled, never stroked: Qt's stroker reaches for
// atan2, hypot and sincos, and faulting their code in for the splash alone
// held some 370 kB of libm for the whole run.

// A rounded rectangle outlined as a pen of width w centred on its edge
// would outline it.
void paintOutlinedRoundedRect(QPainter &p, const QRectF &r, qreal radius, qreal w, const QColor &line,
                              const QBrush &fill) {
    const qreal h = w / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(line);
    p.drawRoundedRect(r.adjusted(-h, -h, h, h), radius + h, radius + h);
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(h, h, -h, -h), qMax<qreal>(0, radius - h), qMax<qreal>(0, radius - h));
}

// An ellipse outlined the same way.
void paintOutlinedEllipse(QPainter &p, const QPointF &c, qreal rx, qreal ry, qreal w, const QColor &line,
                          const QBrush &fill) {
    const qreal h = w / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(line);
    p.drawEllipse(c, rx + h, ry + h);
    p.setBrush(fill);
    p.drawEllipse(c, qMax<qreal>(0, rx - h), qMax<qreal>(0, ry - h));
}

// The arc of radius r about c from -35 to 35 degrees (side 1) or its mirror
// (side -1), as one cubic: its start, two control points and its end.
std::array<QPointF, 4> waveArc(const QPointF &c, qreal r, qreal side) {
    constexpr qreal kCos = 0.8191520442889918;  // of 35 degrees
    constexpr qreal kSin = 0.573576436351046;
    constexpr qreal kReach = 0.420398385171978;  // 4/3 tan(70 / 4 degrees)
    const qreal x = c.x() + side * r * (kCos + kReach * kSin);
    const qreal dy = r * (kSin - kReach * kCos);
    return {QPointF(c.x() + side * r * kCos, c.y() + r * kSin), QPointF(x, c.y() + dy), QPointF(x, c.y() - dy),
            QPointF(c.x() + side * r * kCos, c.y() - r * kSin)};
}

// A wave of width w along that arc, with round ends.
void paintWave(QPainter &p, const QPointF &c, qreal r, qreal w, qreal side) {
    const auto outer = waveArc(c, r + w / 2, side);
    const auto inner = waveArc(c, r - w / 2, side);
    QPainterPath band(outer[0]);
    band.cubicTo(outer[1], outer[2], outer[3]);
    band.lineTo(inner[3]);
    band.cubicTo(inner[2], inner[1], inner[0]);
    band.closeSubpath();
    p.setPen(Qt::NoPen);
    p.drawPath(band);
    const auto middle = waveArc(c, r, side);
    p.drawEllipse(middle[0], w / 2, w / 2);
    p.drawEllipse(middle[3], w / 2, w / 2);
}

// A pager with its display and buttons, in the box r, with ringing waves.
void paintPager(QPainter &p, const QRectF &r, bool waves) {
    const qreal u = r.width() / 100.0;
    const QRectF body(r.left() + 18 * u, r.top() + 22 * u, 64 * u, 56 * u);
    QLinearGradient shell(body.topLeft(), body.bottomLeft());
    shell.setColorAt(0, QColor(0x5c, 0x67, 0x73));
    shell.setColorAt(1, QColor(0x2b, 0x31, 0x38));
    paintOutlinedRoundedRect(p, body, 9 * u, 1.6 * u, QColor(0xd8, 0xdd, 0xe2), shell);

    const QRectF lcd(body.left() + 7 * u, body.top() + 7 * u, body.width() - 14 * u, 24 * u);
    paintOutlinedRoundedRect(p, lcd, 3 * u, 1.2 * u, QColor(0x1e, 0x24, 0x2a), QColor(0xa8, 0xd5, 0x6b));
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
    p.setBrush(QColor(0xff, 0xd2, 0x3f));
    const QPointF c = body.center();
    for (int i = 0; i < 2; ++i) {
        const qreal rad = (40 + 9 * i) * u;
        paintWave(p, c, rad, (3.2 - i) * u, 1);
        paintWave(p, c, rad, (3.2 - i) * u, -1);
    }
}

// A small bell, centred on c, radius about s.
void paintBell(QPainter &p, const QPointF &c, qreal s) {
    // The bell's outline, its edges moved in by d all round: exact at the
    // top, the sides and the rim, near enough on the shoulders.
    const auto bell = [&](qreal d) {
        const qreal top = c.y() - 0.9 * s + d, rim = c.y() + 0.55 * s - d;
        const qreal mid = (top + rim) / 2;
        const qreal sx = (s - d) / s, sy = (rim - top) / (1.45 * s);
        const auto at = [&](qreal dx, qreal dy) { return QPointF(c.x() + dx * s * sx, mid + (dy + 0.175) * s * sy); };
        QPainterPath path(at(-1, 0.55));
        path.cubicTo(at(-0.75, 0.2), at(-0.8, -0.9), at(0, -0.9));
        path.cubicTo(at(0.8, -0.9), at(0.75, 0.2), at(1, 0.55));
        path.closeSubpath();
        return path;
    };
    const qreal w = 0.08 * s;
    const QColor line(0x7a, 0x52, 0x00), fill(0xff, 0xd2, 0x3f);
    p.setPen(Qt::NoPen);
    p.setBrush(line);
    p.drawPath(bell(-w / 2));
    p.setBrush(fill);
    p.drawPath(bell(w / 2));
    paintOutlinedEllipse(p, QPointF(c.x(), c.y() + 0.72 * s), 0.2 * s, 0.2 * s, w, line, fill);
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
    QPainterPath frame;
    frame.addRect(all);
    frame.addRect(all.adjusted(3, 3, -3, -3));  // odd-even: the band between
    p.fillPath(frame, QColor(0xff, 0xd2, 0x3f));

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
               QCoreApplication::translate("klaxor::SplashWindow", "A call on your modem line\nbecomes a page."));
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
