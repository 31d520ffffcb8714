#pragma once
// Comparing what a widget shows: the window's backing store as painted so
// far against a picture drawn whole.

#include <QBackingStore>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace klaxor::test {

inline QImage rgb(const QPixmap &p) { return p.toImage().convertToFormat(QImage::Format_RGB32); }

// The window's backing store as painted so far, cut to the widget, in
// device pixels as grab() gives them. Read from the store itself: the
// offscreen platform's grabWindow() cuts a scaled window to its size in
// logical pixels.
inline QImage onScreen(QWidget *w) {
    QWidget *top = w->window();
    QPaintDevice *store = top->backingStore()->paintDevice();
    if (store->devType() != QInternal::Image) qFatal("the backing store is not an image");
    const qreal dpr = top->devicePixelRatioF();
    return static_cast<const QImage *>(store)
        ->convertToFormat(QImage::Format_RGB32)
        .copy(QRect(w->mapTo(top, QPoint()) * dpr, w->size() * dpr));
}

// Where two pictures differ, for the failure message; empty if they do not.
inline QString differences(const QImage &a, const QImage &b) {
    if (a.size() != b.size()) return QStringLiteral("sizes differ");
    QRect box;
    int n = 0;
    QString first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (!n++)
                    first = QStringLiteral(" first at %1,%2: %3 vs %4")
                                .arg(x)
                                .arg(y)
                                .arg(a.pixel(x, y), 0, 16)
                                .arg(b.pixel(x, y), 0, 16);
                box |= QRect(x, y, 1, 1);
            }
    if (!n) return {};
    return QStringLiteral("%1 pixels in %2,%3 %4x%5;")
               .arg(n)
               .arg(box.x())
               .arg(box.y())
               .arg(box.width())
               .arg(box.height()) +
           first;
}

}  // namespace klaxor::test

#define COMPARE_PICTURES(a, b)                                                                                         \
    do {                                                                                                               \
        const QString why = klaxor::test::differences((a), (b));                                                       \
        QVERIFY2(why.isEmpty(), qPrintable(why));                                                                      \
    } while (false)
