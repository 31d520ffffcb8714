// The text boxes: placed glyph by glyph, they look as Qt's own layout of
// the same text, and after repainting only what changed the screen shows
// what one whole repaint shows.
#include "support/pictures.h"
#include "ui/textbox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

namespace {

// The inside of a box with the text laid out and drawn by Qt, centred.
QImage drawnByQt(const TextBox *box, const QString &text) {
    // The image holds device pixels but is painted in the box's own units: at a ratio of 2, a box
    // 100 wide gives an image 200 pixels wide, and the painter still counts to 100.
    const qreal dpr = box->devicePixelRatioF();
    QImage image(box->size() * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(box->palette().color(QPalette::Window));
    QStaticText laidOut(text);
    // Left to itself QStaticText guesses the format, and a text that resembles markup would be
    // laid out as rich text.
    laidOut.setTextFormat(Qt::PlainText);
    // Lays the text out in the box's font now, so that size() below measures that font.
    laidOut.prepare(QTransform(), box->font());
    const QRect inside = box->contentsRect();
    QPainter p(&image);
    p.setFont(box->font());  // what drawStaticText lays out with
    p.setPen(box->palette().color(QPalette::WindowText));
    // Half of the space left over goes before the text, without rounding: 100 wide in 201 starts
    // 50.5 in.
    p.drawStaticText(QPointF(inside.x() + (inside.width() - laidOut.size().width()) / 2,
                             inside.y() + (inside.height() - laidOut.size().height()) / 2),
                     laidOut);
    p.end();
    // QImage::copy counts in device pixels, hence the scaling. The cut leaves out the frame, which
    // is never drawn here.
    return image.copy(QRect(inside.topLeft() * dpr, inside.size() * dpr));
}

QImage inside(TextBox *box) { return rgb(box->grab(box->contentsRect())); }

// Adds up the regions of the paint events sent to the widget it filters. The region is never
// cleared, so it covers everything since the filter was installed.
struct PaintRegion : QObject {
    QRegion region;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent *>(e)->region();
        // false lets the event go on to the box, which still has to paint itself.
        return false;
    }
};

// A box as wide as the status's, in a window of its own; each new text gets
// a turn of the loop to be painted.
struct Shown {
    QWidget window;
    // The window is the parent and deletes the box. It must be declared first, as its address is
    // used here.
    TextBox *box = new TextBox(&window, 34, false);
    Shown() {
        box->setGeometry(QRect(QPoint(7, 5), box->sizeHint()));
        window.resize(box->width() + 14, box->height() + 10);
        window.show();
        // QVERIFY would merely return from the constructor and let the test carry on with a window
        // that cannot paint, so this aborts instead.
        if (!QTest::qWaitForWindowExposed(&window)) qFatal("window not exposed");
    }
    void show(const QString &text) {
        box->setText(text);
        QCoreApplication::processEvents();
    }
};

const QString kHebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd");

}  // namespace

class TstTextBox : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs each slot with the one of the same name ending in _data, and runs it once for
    // each row added there.
    void looksAsQtLaysItOut_data();
    void looksAsQtLaysItOut();
    void showsWhatAWholeRepaintShows_data();
    void showsWhatAWholeRepaintShows();
    void newTextRepaintsWhatChanged_data();
    void newTextRepaintsWhatChanged();
    void followsFontChanges();
};

void TstTextBox::looksAsQtLaysItOut_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("clock") << "09:03:41";
    QTest::newRow("date") << "Sat, Mar 7, 2026";
    QTest::newRow("countdown") << "Grace Ends in.... 209 Seconds.";
    // Pairs whose spacing can differ from the sum of the single advances, and letters that a font
    // may join into one glyph.
    QTest::newRow("kerning pairs") << "AV Wa To Ty fi ffl";
    QTest::newRow("spaces around") << "  Call recieved      ";
    QTest::newRow("accented") << QStringLiteral("D\u00e9j\u00e0 vu \u00e7a, \u00a3 5 \u00b1 1");
    QTest::newRow("right to left") << "Caller " + kHebrew + " 0100";
    // An e followed by U+0301: two characters that show as one accented letter.
    QTest::newRow("combining mark") << QStringLiteral("Cafe\u0301 open");
    QTest::newRow("greek") << QStringLiteral("\u03b1\u03b2\u03b3 12:00");
    QTest::newRow("empty") << "";
}

void TstTextBox::looksAsQtLaysItOut() {
    QFETCH(QString, text);
    TextBox box(nullptr, 34, false);
    box.resize(box.sizeHint());
    box.setText(text);
    QCOMPARE(box.text(), text);
    COMPARE_PICTURES(inside(&box), drawnByQt(&box, text));
}

// Each row is a sequence shown in one box. Only the last text is compared, so the earlier ones are
// there for what they might leave behind.
void TstTextBox::showsWhatAWholeRepaintShows_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("one digit") << QStringList{"09:03:41", "09:03:42", "09:03:43"};
    QTest::newRow("several digits") << QStringList{"09:03:59", "09:04:00", "09:10:00", "10:00:00"};
    // The step from 100 to 99 drops a digit, so the centred text moves as a whole; the steps
    // before it keep the length.
    QTest::newRow("countdown") << QStringList{"Calling in.... 210 Seconds.", "Calling in.... 209 Seconds.",
                                              "Calling in.... 100 Seconds.", "Calling in.... 99 Seconds."};
    QTest::newRow("length") << QStringList{"Waiting for Call.", "About to Page....", "Waiting for next call."};
    QTest::newRow("same width, other glyphs") << QStringList{"09:03:41", "10:13:11", "09:03:41"};
    QTest::newRow("to right to left and back")
        << QStringList{"Caller 555 0100", "Caller " + kHebrew + " 0100", "Caller 555 0101", "Caller 555 0102"};
    QTest::newRow("combining mark") << QStringList{"Cafe 1", QStringLiteral("Cafe\u0301 1"),
                                                   QStringLiteral("Cafe\u0301 2"), "Cafe 2"};
    // The empty text has to clear the old digits, and the next one starts from nothing.
    QTest::newRow("empty between") << QStringList{"09:03:41", "", "09:03:42"};
}

void TstTextBox::showsWhatAWholeRepaintShows() {
    QFETCH(QStringList, texts);
    Shown s;
    for (const QString &text : texts) s.show(text);
    // This box has seen no other text and is painted whole by grab(), so a remnant in the shown
    // box comes out as a difference. It takes the other's size, since the text is centred.
    TextBox fresh(nullptr, 34, false);
    fresh.resize(s.box->size());
    fresh.setText(texts.last());
    QCOMPARE(s.box->text(), texts.last());
    COMPARE_PICTURES(onScreen(s.box), rgb(fresh.grab()));
}

void TstTextBox::newTextRepaintsWhatChanged_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Whether the repaint must span the whole inside of the box or stay narrow.
    QTest::addColumn<bool>("whole");
    QTest::newRow("a second") << "09:03:41"
                              << "09:03:42" << false;
    QTest::newRow("a countdown second") << "Calling in.... 209 Seconds."
                                        << "Calling in.... 208 Seconds." << false;
    QTest::newRow("centred text of another width") << "Calling in.... 10 Seconds."
                                                   << "Calling in.... 9 Seconds." << true;
    QTest::newRow("right to left") << "Caller 555 0100"
                                   << "Caller " + kHebrew + " 0100" << true;
}

void TstTextBox::newTextRepaintsWhatChanged() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, whole);
    Shown s;
    s.show(from);
    PaintRegion painted;
    // Installed only once the first text is on the screen, so that its paint does not count.
    s.box->installEventFilter(&painted);
    s.show(to);
    const QRect inside = s.box->contentsRect();
    // Without this, a text that was never repainted would pass the narrow check below with a width
    // of 0.
    QVERIFY(!painted.region.isEmpty());
    QVERIFY(inside.contains(painted.region.boundingRect()));  // the frame stays as it is
    // Narrow means less than a quarter of the inside: of 200 pixels, 49 pass and 50 do not.
    if (whole)
        QCOMPARE(painted.region.boundingRect(), inside);
    else
        QVERIFY2(
            painted.region.boundingRect().width() * 4 < inside.width(),
            qPrintable(QString("%1 of %2 pixels wide").arg(painted.region.boundingRect().width()).arg(inside.width())));
    // This comes after the region has been judged, because grab() sends the box a paint event too,
    // which the filter would add.
    COMPARE_PICTURES(onScreen(s.box), rgb(s.box->grab()));
}

void TstTextBox::followsFontChanges() {
    Shown s;
    s.show("09:03:41");
    QFont bigger = s.box->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.5);
    s.box->setFont(bigger);
    // The old text is painted in the bigger font first, so the next one changes a single digit
    // from there. Positions kept from the smaller font would show in either picture below.
    QCoreApplication::processEvents();
    s.show("09:03:42");
    COMPARE_PICTURES(inside(s.box), drawnByQt(s.box, "09:03:42"));
    COMPARE_PICTURES(onScreen(s.box), rgb(s.box->grab()));
}

QTEST_MAIN(TstTextBox)
#include "tst_textbox.moc"
