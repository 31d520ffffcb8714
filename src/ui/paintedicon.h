#pragma once
// An icon painted at the size asked for, when it is asked for: it holds no
// pixmaps, and a platform that never shows it never paints it.

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace klaxor {

class PaintedIconEngine : public QIconEngine {
public:
    // The picture in a square, centred in rect.
    virtual void paintSquare(QPainter &painter, const QRectF &square) = 0;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        const int side = qMin(rect.width(), rect.height());
        if (side <= 0) return;
        paintSquare(*painter, QRectF(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0,
                                     side, side));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
};

}  // namespace klaxor
