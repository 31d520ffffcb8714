// The log view and its scroll bar: what the screen shows after many small
// repaints is what one whole repaint shows, and a new line costs little.
#include "support/pictures.h"
#include "ui/logscrollbar.h"
#include "ui/logview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPaintEvent>
#include <QScreen>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QtTest>

using namespace klaxor;
using namespace klaxor::test;

namespace {

int threadCount() { return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

struct PaintCounter : QObject {
    int paints = 0;
    QRegion region;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent *>(e)->region();
        }
        return false;
    }
};

// A log view in a window of its own, lines added one turn of the loop apiece.
struct Shown {
    QWidget window;
    LogView *view = new LogView(&window);
    explicit Shown(int lines) {
        (new QVBoxLayout(&window))->addWidget(view);
        window.resize(420, 320);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) qFatal("window not exposed");
        add(lines);
    }
    void add(int lines) {
        for (int i = 0; i < lines; ++i) {
            view->append(QStringLiteral("Klaxor paging out line %1").arg(view->lines().size()));
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    QScrollBar *bar() const { return view->verticalScrollBar(); }
};

}  // namespace

class TstLogView : public QObject {
    Q_OBJECT
private slots:
    void tallRepaintStartsNoThreads();
    void showsWhatAWholeRepaintShows_data();
    void showsWhatAWholeRepaintShows();
    void looksLikeAPlainScrollBar_data();
    void looksLikeAPlainScrollBar();
    void newLineRepaintsLittle_data();
    void newLineRepaintsLittle();
    void selectsAndCopiesLines();
    void columnsLineUp();
    void longLabelIsCutNotTheTime_data();
    void longLabelIsCutNotTheTime();
    void selectionRepaintsItsRows_data();
    void selectionRepaintsItsRows();
};

// First: the pool's threads, once started, stay for half a minute.
void TstLogView::tallRepaintStartsNoThreads() {
    QWidget window;
    auto *bar = new LogScrollBar(&window);
    bar->setGeometry(0, 0, 16, 600);
    bar->setRange(0, 100);
    bar->setPageStep(10);
    window.resize(40, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int before = threadCount();
    for (int i = 0; i <= 10; ++i) {
        bar->setValue(i * 10);
        bar->repaint();
    }
    QCOMPARE(threadCount(), before);

    // The check can see it: a plain scroll bar as tall does start them (with
    // Qt 6.4's raster engine).
    QScrollBar plain(Qt::Vertical);
    plain.setRange(0, 100);
    plain.resize(16, 600);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    for (int i = 0; i <= 10; ++i) {
        plain.setValue(i * 10);
        plain.repaint();
    }
    if (threadCount() == before) QSKIP("this Qt paints tall fills on the calling thread: nothing to tell apart");
}

void TstLogView::showsWhatAWholeRepaintShows_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("scrollBack");
    QTest::newRow("no scroll bar yet") << 5 << false;
    QTest::newRow("short log") << 30 << false;
    QTest::newRow("long log") << 400 << false;
    QTest::newRow("scrolled back") << 60 << true;
}

void TstLogView::showsWhatAWholeRepaintShows() {
    QFETCH(int, lines);
    QFETCH(bool, scrollBack);
    Shown s(lines);
    if (scrollBack) {
        s.bar()->setValue(10);
        s.add(5);  // lines come in while the user reads back
    }
    COMPARE_PICTURES(onScreen(s.view), rgb(s.view->grab()));
}

void TstLogView::looksLikeAPlainScrollBar_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("pressSlider");
    QTest::newRow("top") << 0 << false;
    QTest::newRow("middle") << 50 << false;
    QTest::newRow("bottom") << 100 << false;
    QTest::newRow("slider pressed") << 50 << true;
}

void TstLogView::looksLikeAPlainScrollBar() {
    QFETCH(int, value);
    QFETCH(bool, pressSlider);
    LogScrollBar ours;
    QScrollBar plain(Qt::Vertical);
    for (QScrollBar *b : {static_cast<QScrollBar *>(&ours), &plain}) {
        b->setRange(0, 100);
        b->setPageStep(20);
        b->setValue(value);
        b->resize(16, 400);
        b->show();
        QVERIFY(QTest::qWaitForWindowExposed(b));
        if (pressSlider) {
            QStyleOptionSlider opt;
            opt.initFrom(b);
            opt.orientation = Qt::Vertical;
            opt.minimum = 0;
            opt.maximum = 100;
            opt.pageStep = 20;
            opt.sliderPosition = opt.sliderValue = value;
            const QRect slider = b->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, b);
            QTest::mousePress(b, Qt::LeftButton, {}, slider.center());
        }
    }
    COMPARE_PICTURES(rgb(ours.grab()), rgb(plain.grab()));
}

void TstLogView::newLineRepaintsLittle_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("repaints");
    QTest::newRow("short log: the slider's top") << 30 << true;
    QTest::newRow("long log: nothing") << 400 << false;
}

void TstLogView::newLineRepaintsLittle() {
    QFETCH(int, lines);
    QFETCH(bool, repaints);
    Shown s(lines);
    PaintCounter counter;
    s.bar()->installEventFilter(&counter);
    s.add(1);
    QCOMPARE(counter.paints > 0, repaints);
    QVERIFY2(counter.region.boundingRect().height() < s.bar()->height() / 3,
             qPrintable(QString::number(counter.region.boundingRect().height())));
}

// The point in the middle of a row that is in view.
static QPoint rowPoint(const Shown &s, int row) {
    const int h = s.view->fontMetrics().lineSpacing();
    return {40, 4 + (row - s.bar()->value()) * h + h / 2};
}

void TstLogView::selectsAndCopiesLines() {
    Shown s(40);
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    s.view->setFocus();
    const QStringList &lines = s.view->lines();
    const int top = s.bar()->value();
    QVERIFY(s.view->selectedLines().isEmpty());

    // The mouse: a click takes one line, dragging takes the lines between.
    QWidget *viewport = s.view->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(s, top + 2));
    QCOMPARE(s.view->selectedLines(), lines.mid(top + 2, 1));
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowPoint(s, top + 1));
    QMouseEvent drag(QEvent::MouseMove, rowPoint(s, top + 4), viewport->mapToGlobal(rowPoint(s, top + 4)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowPoint(s, top + 4));
    QCOMPARE(s.view->selectedLines(), lines.mid(top + 1, 4));

    // The keys: an arrow moves to one line, Shift with it stretches from there.
    QTest::keyClick(s.view, Qt::Key_Up);
    QCOMPARE(s.view->selectedLines(), lines.mid(top + 3, 1));
    QTest::keyClick(s.view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(s.view, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(s.view->selectedLines(), lines.mid(top + 3, 3));
    QTest::keyClick(s.view, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(s.view, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(s.view, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(s.view->selectedLines(), lines.mid(top + 2, 2));

    QTest::keyClick(s.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), lines.mid(top + 2, 2).join('\n'));
    QTest::keyClick(s.view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(s.view->selectedLines(), lines);
    QTest::keyClick(s.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), lines.join('\n'));

    // The context menu holds Copy (for a selection only) and Select All.
    QCOMPARE(s.view->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList menu;
    for (QAction *a : s.view->actions()) menu << a->text();
    QCOMPARE(menu, (QStringList{"&Copy", "Select &All"}));
    QGuiApplication::clipboard()->clear();
    s.view->actions().first()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), lines.join('\n'));

    s.view->clear();
    QVERIFY(s.view->selectedLines().isEmpty());
    QVERIFY(!s.view->actions().first()->isEnabled());
    s.add(3);
    QTest::keyClick(s.view, Qt::Key_Up);  // from nothing: the newest line
    QCOMPARE(s.view->selectedLines(), QStringList{s.view->lines().last()});
}

// Lines whose labels and dates differ in width: each date and each time
// starts where the others do, and what is held and copied is the line whole.
void TstLogView::columnsLineUp() {
    QWidget window;
    auto *view = new LogView(&window);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleStrategy(QFont::PreferNoShaping);
    view->setFont(mono);
    (new QVBoxLayout(&window))->addWidget(view);
    window.resize(620, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    struct Row {
        QString label, padding, date;
        bool inLine = true;  // false: a line that does not hold its parts
    };
    // The labels padded as the log pads them; the dates of two widths.
    const QList<Row> rows{{"Call recieved", QString(21, ' '), "1/2/26"},
                          {"Klaxor installed", QString(12, ' '), "12/22/26"},
                          {"Caller 5551234 JOHN SMITH", QString(6, ' '), "1/2/26"},
                          {"Page sent", QString(25, ' '), "1/2/26", false}};
    const QString time = "9:00:05 AM";
    QStringList lines;
    for (const Row &r : rows) {
        lines.append(r.inLine ? r.label + r.padding + r.date + QString(12, ' ') + time : r.label + r.padding);
        view->append(lines.last(), r.label, r.date, time);
    }
    QCoreApplication::processEvents();

    // Each row's ink in runs apart by more than one space: label, date, time.
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = shot.devicePixelRatio();
    const QFontMetrics fm(view->font());
    const int space = qRound(fm.horizontalAdvance(' ') * dpr);
    auto runs = [&](int i) {
        QList<int> starts;
        int blank = 2 * space;
        const int top = qRound((4 + i * fm.lineSpacing()) * dpr), bottom = top + qRound(fm.lineSpacing() * dpr);
        for (int x = 0; x < shot.width(); ++x) {
            bool ink = false;
            for (int y = top; y < bottom && !ink; ++y) ink = shot.pixel(x, y) != shot.pixel(0, 0);
            if (ink && blank >= 2 * space) starts.append(x);
            blank = ink ? 0 : blank + 1;
        }
        return starts;
    };
    const QList<int> first = runs(0);
    QCOMPARE(first.size(), 3);
    for (int i = 1; i < rows.size(); ++i) {
        const QList<int> other = runs(i);
        QCOMPARE(other.size(), 3);
        QCOMPARE(other.mid(1), first.mid(1));  // dates and times in their columns
    }
    QCOMPARE(view->lines(), lines);
    view->selectAll();
    view->copy();
    QCOMPARE(QApplication::clipboard()->text(), lines.join('\n'));
}

void TstLogView::longLabelIsCutNotTheTime_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 420;
    QTest::newRow("the default width") << 620;
}

void TstLogView::longLabelIsCutNotTheTime() {
    QFETCH(int, width);
    QWidget window;
    auto *view = new LogView(&window);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleStrategy(QFont::PreferNoShaping);
    view->setFont(mono);
    (new QVBoxLayout(&window))->addWidget(view);
    window.resize(width, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString date = "1/3/27", time = "9:00:05 AM";
    const QString label = "Call recieved from +44 1632 960123 " + QString(60, 'X');
    view->append(label + "    " + date + QString(12, ' ') + time, label, date, time);
    view->append("Klaxor installed" + QString(12, ' ') + date + QString(12, ' ') + time, "Klaxor installed", date,
                 time);
    // A line without parts is cut at the edge too.
    view->append(QString(200, 'Y'));
    QCoreApplication::processEvents();

    const QFontMetrics fm(view->font());
    for (int row = 0; row < 2; ++row) {
        const QRect at = view->timeRect(row);
        QVERIFY2(at.right() < view->viewport()->width(), qPrintable(QString::number(at.right())));
        QVERIFY(at.left() > fm.horizontalAdvance("Klaxor installed"));
    }
    QCOMPARE(view->timeRect(0).left(), view->timeRect(1).left());
    // The screen shows the time whole, and the label ends in an ellipsis
    // before the date: ink up to the time's end, none after.
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = shot.devicePixelRatio();
    const int top = qRound(4 * dpr), bottom = top + qRound(fm.lineSpacing() * dpr);
    int lastInk = -1;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (shot.pixel(x, y) != shot.pixel(0, 0)) lastInk = x;
    QVERIFY(lastInk >= qRound((view->timeRect(0).right() - fm.averageCharWidth()) * dpr));
    QVERIFY(lastInk <= qRound((view->timeRect(0).right() + 1) * dpr));
    // What is copied is the whole line, uncut.
    view->selectAll();
    QVERIFY(view->selectedLines().first().startsWith(label));
}

void TstLogView::selectionRepaintsItsRows_data() {
    QTest::addColumn<int>("lines");
    QTest::newRow("short log") << 6;
    QTest::newRow("long log") << 400;
}

void TstLogView::selectionRepaintsItsRows() {
    QFETCH(int, lines);
    Shown s(lines);
    s.view->setFocus();
    const int h = s.view->fontMetrics().lineSpacing();
    QTest::keyClick(s.view, Qt::Key_Up);
    QCoreApplication::processEvents();
    PaintCounter counter;
    s.view->viewport()->installEventFilter(&counter);
    QTest::keyClick(s.view, Qt::Key_Up, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    // One more line selected: that row, not the view.
    QVERIFY(counter.paints > 0);
    QVERIFY2(counter.region.boundingRect().height() <= h,
             qPrintable(QString::number(counter.region.boundingRect().height())));
    // Lines still coming in, the rows painted bit by bit look as one whole repaint.
    s.add(3);
    COMPARE_PICTURES(onScreen(s.view), rgb(s.view->grab()));
    // Moving the selection out of view scrolls it in, and paints alike.
    QTest::keyClick(s.view, Qt::Key_PageUp, Qt::ShiftModifier);
    QTest::keyClick(s.view, Qt::Key_Up);
    QCoreApplication::processEvents();
    COMPARE_PICTURES(onScreen(s.view), rgb(s.view->grab()));
    // And the selection shows.
    s.view->clear();
    s.add(2);
    const QImage plain = rgb(s.view->grab());
    s.view->selectAll();
    QCoreApplication::processEvents();
    QVERIFY(!differences(plain, rgb(s.view->grab())).isEmpty());
    COMPARE_PICTURES(onScreen(s.view), rgb(s.view->grab()));
}

QTEST_MAIN(TstLogView)
#include "tst_logview.moc"
