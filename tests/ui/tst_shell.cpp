// The shell around the main window: splash hand-over, About, Help and F1.
#include "support/rig.h"
#include "support/themes.h"
#include "support/widgets.h"

#include "core/said.h"
#include "ui/aboutwindow.h"
#include "ui/help.h"
#include "ui/mainwindow.h"
#include "ui/messagebox.h"
#include "ui/productpicture.h"
#include "ui/settingsdialog.h"
#include "ui/shell.h"
#include "ui/splashwindow.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QWindow>
#include <QtTest>
#include <memory>

using namespace klaxor;
using namespace klaxor::test;

namespace {

int topLevelsNamed(const QString &name) {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name) ++n;
    return n;
}

QString helpSource() {
    QFile f(QStringLiteral(":/help/klaxor.html"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

class TstShell : public QObject {
    Q_OBJECT
private slots:
    void splashHandsOverOnThirdTick();
    void aboutTwiceShowsOneWindow();
    void f1OpensHelpAtContents();
    void helpItemPressesF1();
    void helpPlacedOnTheScreen_data();
    void helpPlacedOnTheScreen();
    void helpHasNoScrollBarAcross_data();
    void helpHasNoScrollBarAcross();
    void helpCoversEveryText_data();
    void helpCoversEveryText();
    void helpExplainsEveryStatusAndLogText_data();
    void helpExplainsEveryStatusAndLogText();
    void picturesAreSharpAndWhole();
    void messagesOfOneKindDoNotStack();
    void openHistory_data();
    void openHistory();
    void companionsStayAboveMain();
    void placeClearOf_data();
    void placeClearOf();
    void setupLeavesTheStatusLineInView();
    void helpReadsInEveryTheme_data();
    void helpReadsInEveryTheme();
    void helpClosesByKey_data();
    void helpClosesByKey();
    void mainKeepsItsPlace();
    void placeOffEveryScreenComesBack();
    void testPushFromTheDialog();
};

namespace {

// The windows of a run, wired as the program wires them.
struct Shell {
    Rig rig;
    MainWindow main{rig.engine};
    Companions companions{rig.wiring, rig.messages};
    Shell() {
        rig.writeDefaults();
        attachShell(main, rig.wiring, companions);
    }
    SettingsDialog &setup() { return companions.setup(); }
    AboutWindow &about() { return companions.about(); }
    void show() {
        main.show();
        if (!QTest::qWaitForWindowExposed(&main)) qFatal("main window not exposed");
    }
};

QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

}  // namespace

void TstShell::splashHandsOverOnThirdTick() {
    Rig rig;
    std::unique_ptr<MainWindow> main;
    int created = 0;
    QPointer<SplashWindow> splash = new SplashWindow(rig.clock, [&] {
        ++created;
        main = std::make_unique<MainWindow>(rig.engine);
        main->show();
    });
    QSignalSpy handed(splash.data(), &SplashWindow::handedOver);
    splash->show();

    QCOMPARE(splash->windowTitle(), QString("Klaxor! 1.5"));
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(splash->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(child<QFrame>(splash.data(), "frsplash")->geometry(), splash->rect());
    QVERIFY(!child<QLabel>(splash.data(), "Picture1")->pixmap().isNull());
    QVERIFY(child<Timer>(splash.data(), "tmrsplash")->isActive());

    rig.seconds(2.999);
    QCOMPARE(created, 0);
    QVERIFY(splash->isVisible());
    QVERIFY(rig.log.isEmpty());  // start-up has not run

    rig.seconds(0.001);
    QCOMPARE(created, 1);
    QCOMPARE(handed.size(), 1);
    QVERIFY(!splash->isVisible());
    QVERIFY(main->isVisible());
    QVERIFY(!child<Timer>(splash.data(), "tmrsplash")->isActive());
    QCOMPARE(main->statusText(), QString("Waiting for Call."));

    rig.seconds(30);
    QCOMPARE(created, 1);
    QVERIFY(!child<Timer>(splash.data(), "tmrsplash")->isActive());
    // Loaded, only hidden: a deferred delete would have run by now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(splash);
    delete splash.data();
}

void TstShell::aboutTwiceShowsOneWindow() {
    Rig rig;
    MainWindow main(rig.engine);
    AboutWindow about;
    connect(&main, &MainWindow::aboutRequested, &about, &AboutWindow::showAbout);
    main.show();

    child<QAction>(&main, "mnuklaxor")->trigger();
    child<QAction>(&main, "mnuklaxor")->trigger();
    QCOMPARE(topLevelsNamed("frmabout"), 1);
    QVERIFY(about.isVisible());
    QVERIFY(!about.isModal());
    QCOMPARE(about.windowTitle(), QString("About Klaxor! 1.5"));
    QVERIFY(!(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(child<QLabel>(&about, "lblabout")->text().startsWith("Klaxor! Version 1.5"));
    QVERIFY(child<QLabel>(&about, "lblabout")->text().size() > QString("Klaxor! Version 1.5").size());
    QVERIFY(!child<QLabel>(&about, "Label1")->text().isEmpty());
    const QString notice = child<QLabel>(&about, "lbllicense")->text();
    QVERIFY(notice.contains("GNU General Public License"));
    QVERIFY(notice.contains("either version 3 of the License, or\n(at your option) any later version"));
    QVERIFY(notice.contains("NO WARRANTY"));
    QCOMPARE(child<QPushButton>(&about, "cmdabout")->text(), QString("OK"));

    QTest::mouseClick(child<QPushButton>(&about, "cmdabout"), Qt::LeftButton);
    QVERIFY(!about.isVisible());
    QVERIFY(main.isVisible());
    child<QAction>(&main, "mnuklaxor")->trigger();
    QVERIFY(about.isVisible());
    QCOMPARE(topLevelsNamed("frmabout"), 1);
}

void TstShell::f1OpensHelpAtContents() {
    Rig rig;
    MainWindow main(rig.engine);
    AboutWindow about;
    Help help;
    main.show();
    HelpWindow *window = help.window();
    QVERIFY(!window->isVisible());

    QTest::keyClick(&main, Qt::Key_F1);
    QVERIFY(window->isVisible());
    QCOMPARE(window->browser()->source(), HelpWindow::contentsUrl());
    QVERIFY(window->browser()->toPlainText().contains("Waiting for Call."));

    // The contents head the page: within a line of its top.
    QScrollBar *bar = window->browser()->verticalScrollBar();
    const int atContents = bar->value();
    QVERIFY(bar->maximum() > 0);
    QVERIFY(atContents < window->browser()->fontMetrics().height());

    // Wherever the reader went, F1 from any window comes back to the contents.
    window->browser()->setSource(QUrl("qrc:/help/klaxor.html#store"));
    QVERIFY(bar->value() > 0);
    about.show();
    QTest::keyClick(&about, Qt::Key_F1);
    QCOMPARE(window->browser()->source(), HelpWindow::contentsUrl());
    QCOMPARE(bar->value(), atContents);

    bar->setValue(bar->maximum());
    QTest::keyClick(window->browser(), Qt::Key_F1);
    QCOMPARE(bar->value(), atContents);
    QCOMPARE(topLevelsNamed("help"), 1);
}

void TstShell::helpPlacedOnTheScreen_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("near");  // the frame of the window it is asked from
    QTest::newRow("1280x800, a main window low on it") << QRect(0, 0, 1280, 800) << QRect(300, 255, 660, 420);
    QTest::newRow("a panel on top, the window at the top") << QRect(0, 32, 1280, 768) << QRect(0, 0, 660, 420);
    QTest::newRow("smaller than the help") << QRect(0, 0, 800, 500) << QRect(100, 100, 600, 380);
    QTest::newRow("a second screen") << QRect(1280, 0, 1024, 768) << QRect(1800, 600, 400, 300);
    QTest::newRow("asked from no window") << QRect(0, 0, 1024, 768) << QRect();
}

void TstShell::helpPlacedOnTheScreen() {
    QFETCH(QRect, available);
    QFETCH(QRect, near);
    const QSize wanted(720, 640), decoration(12, 40);
    const QRect place = HelpWindow::placeWithin(available, near, wanted, decoration);
    const QRect frame(place.topLeft(), place.size() + decoration);
    QVERIFY2(available.contains(frame),
             qPrintable(QString("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    // As large as asked for where there is room.
    QCOMPARE(place.size(), wanted.boundedTo(available.size() - decoration));
}

void TstShell::helpHasNoScrollBarAcross_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("width");
    for (const char *page : {"klaxor.html", "klaxor_de.html", "klaxor_fr.html"})
        for (int width : {720, 680}) QTest::addRow("%s at %d", page, width) << QString(page) << width;
}

// However long a line of code, the page wraps to the window: no bar across.
void TstShell::helpHasNoScrollBarAcross() {
    QFETCH(QString, page);
    QFETCH(int, width);
    Help help;
    HelpWindow *window = help.window();
    window->showContents();
    window->resize(width, 500);
    window->browser()->setSource(QUrl("qrc:/help/" + page));
    QCoreApplication::processEvents();
    QScrollBar *across = window->browser()->horizontalScrollBar();
    for (int y = 0; y <= window->browser()->verticalScrollBar()->maximum();
         y += window->browser()->viewport()->height()) {
        window->browser()->verticalScrollBar()->setValue(y);
        QCOMPARE(across->maximum(), 0);
    }
}

void TstShell::helpItemPressesF1() {
    Rig rig;
    MainWindow main(rig.engine);
    Help help;
    connect(&main, &MainWindow::helpRequested, &main, [&main] { Help::pressF1(&main); });
    main.show();

    // The item works by the key: a filter that swallows F1 first leaves the help shut.
    struct Swallow : QObject {
        bool eventFilter(QObject *, QEvent *e) override {
            return e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F1;
        }
    } swallow;
    qApp->installEventFilter(&swallow);
    child<QAction>(&main, "mnuhelp")->trigger();
    QVERIFY(!help.window()->isVisible());
    qApp->removeEventFilter(&swallow);

    child<QAction>(&main, "mnuhelp")->trigger();
    QVERIFY(help.window()->isVisible());
    QCOMPARE(help.window()->browser()->source(), HelpWindow::contentsUrl());
    QTextBrowser *browser = help.window()->browser();
    QVERIFY(browser->verticalScrollBar()->value() < browser->fontMetrics().height());
}

void TstShell::helpCoversEveryText_data() {
    QTest::addColumn<QString>("text");
    const char *texts[] = {"Call recieved",
                           "Klaxor installed",
                           "Klaxor tested",
                           "Klaxor paging out",
                           "Klaxor hanging up",
                           "Page failed (REASON)",
                           "Test failed (REASON)",
                           "Not a call (REPLY)",
                           "Waiting for Call.",
                           "Calling in.... N Seconds.",
                           "About to Page....",
                           "Hanging Up....",
                           "Grace Ends in.... N Seconds.",
                           "Waiting for next call.",
                           "Testing....",
                           "Klaxor! Suspended!",
                           "Klaxor! enabled!",
                           "Page failed: REASON. Retrying in 30 Seconds.",
                           "Test failed: REASON.",
                           "dialout",
                           "[Ports]",
                           "~/.config/Klaxor/Klaxor.conf",
                           "NO DIALTONE",
                           "60 seconds",
                           "klaxor-modemsim",
                           "GNU General Public License",
                           "either version 3 of the License, or (at your option) any later version",
                           "ID_MM_DEVICE_IGNORE",
                           "77-klaxor-voice-modems.rules",
                           "Modem set-up failed (REASON)",
                           "Modem set-up not sent (RULE)",
                           "Caller ID on (COMMAND)",
                           "caller ID not supported",
                           "Modem set-up failed: REASON.",
                           "AT+GCI=",
                           "ATZ",
                           "S0=0",
                           "AT+VCID=1",
                           "AT#CID=1",
                           "AT+CLIP=1",
                           "Caller private",
                           "Not paged (RULE)",
                           "Not a call (message only)",
                           "Never page for",
                           "Page only for",
                           "under 5 seconds"};
    for (const char *t : texts) QTest::newRow(t) << QString::fromUtf8(t);
}

void TstShell::helpCoversEveryText() {
    QFETCH(QString, text);
    HelpWindow window;  // loads the compiled-in resources
    QVERIFY(helpSource().contains(text));
}

void TstShell::helpExplainsEveryStatusAndLogText_data() {
    QTest::addColumn<QString>("text");
    for (const SaidText &t : saidTexts()) QTest::newRow(t.source) << QString::fromUtf8(t.source);
}

// Each text as Help shows it, on one line of the page, with any words in
// the places of its placeholders.
void TstShell::helpExplainsEveryStatusAndLogText() {
    QFETCH(QString, text);
    HelpWindow window;  // loads the compiled-in resources
    QTextDocument page;
    page.setHtml(helpSource());
    QString shown = page.toPlainText();
    shown.replace(QChar::Nbsp, QLatin1Char(' '));
    QStringList parts = text.split(QRegularExpression(QStringLiteral("%\\d")));
    for (QString &part : parts) part = QRegularExpression::escape(part);
    const QString pattern = parts.join(QStringLiteral("[^\\n]+?"));
    QVERIFY2(QRegularExpression(pattern).match(shown).hasMatch(), qPrintable(pattern));
}

void TstShell::messagesOfOneKindDoNotStack() {
    WidgetMessages messages;
    auto boxes = [] {
        QList<QMessageBox *> shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) shown.append(box);
        return shown;
    };
    const Message closed{texts::notResponding(), texts::title(), Message::Exclamation};
    int answered = 0;
    for (int i = 0; i < 3; ++i) messages.show(closed, [&answered] { ++answered; });
    QCOMPARE(boxes().size(), 1);
    messages.show({texts::busy(), texts::title(), Message::Exclamation});
    QCOMPARE(boxes().size(), 2);
    // The one box answers for each time it was asked for.
    for (QMessageBox *box : boxes())
        if (box->text() == closed.text) box->button(QMessageBox::Ok)->click();
    QCOMPARE(answered, 3);
    QCOMPARE(boxes().size(), 1);
    messages.show(closed);
    QCOMPARE(boxes().size(), 2);
    for (QMessageBox *box : boxes()) box->button(QMessageBox::Ok)->click();
    QTRY_COMPARE(boxes().size(), 0);
}

void TstShell::openHistory_data() {
    QTest::addColumn<QString>("handler");  // what xdg-mime answers
    QTest::newRow("a viewer") << "org.gnome.TextEditor.desktop";
    QTest::newRow("none") << "";
}

void TstShell::openHistory() {
    QFETCH(QString, handler);
    // xdg-mime and xdg-open of our own, first on the path.
    QTemporaryDir bin;
    const QString opened = bin.filePath("opened");
    auto script = [&](const QString &name, const QString &body) {
        QFile f(bin.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    };
    script("xdg-mime", handler.isEmpty() ? "exit 0" : "echo " + handler);
    script("xdg-open", "printf '%s' \"$1\" > " + opened);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

    Rig rig;
    const QString history = rig.dir.filePath("history.log");
    QObject context;
    klaxor::openHistory(history, rig.messages, &context);
    if (handler.isEmpty()) {
        QTRY_COMPARE(rig.messages.shown.size(), 1);
        QVERIFY(rig.messages.shown[0].text.contains(history));
        QVERIFY(!QFile::exists(opened));
    } else {
        QTRY_VERIFY(QFile::exists(opened));
        QTRY_COMPARE(QFile(opened).size(), qint64(history.toUtf8().size()));
        QFile f(opened);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), history);
        QVERIFY(rig.messages.shown.isEmpty());
    }
}

void TstShell::picturesAreSharpAndWhole() {
    // Painted in the screen's own pixels (run at scale 2 as well).
    Rig rig;
    SplashWindow splash(rig.clock, {});
    splash.show();
    const QPixmap picture = child<QLabel>(&splash, "Picture1")->pixmap();
    QCOMPARE(picture.devicePixelRatio(), splash.devicePixelRatioF());
    QCOMPARE(picture.size(), QSize(440, 260) * splash.devicePixelRatioF());
    AboutWindow about;
    about.show();
    const QPixmap pager = child<QLabel>(&about, "Picture1")->pixmap();
    QCOMPARE(pager.devicePixelRatio(), about.devicePixelRatioF());
    QCOMPARE(pager.deviceIndependentSize(), QSizeF(64, 64));

    // Its waves inside it: nothing reaches the edge, where it would be cut.
    for (const int side : {32, 64, 128}) {
        const QImage image = productPixmap(side, 2).toImage();
        QCOMPARE(image.size(), QSize(side, side) * 2);
        int wave = 0;
        for (int i = 0; i < image.width(); ++i) {
            for (const QPoint p :
                 {QPoint(i, 0), QPoint(i, image.height() - 1), QPoint(0, i), QPoint(image.width() - 1, i)})
                QVERIFY2(qAlpha(image.pixel(p)) == 0, qPrintable(QString("%1: %2,%3").arg(side).arg(p.x()).arg(p.y())));
            // The waves' yellow, in the outer tenth of either side.
            for (int x : {image.width() / 20, image.width() - 1 - image.width() / 20}) {
                const QColor c = image.pixelColor(x, i);
                if (c.alpha() > 128 && c.red() > 200 && c.green() > 150 && c.blue() < 120) ++wave;
            }
        }
        QVERIFY2(wave > 0, qPrintable(QString::number(side)));
    }
    // The window icon is the same picture, at each size it offers, in the
    // screen's pixels.
    const QIcon icon = productIcon();
    QCOMPARE(icon.availableSizes().size(), 6);
    for (const QSize &size : icon.availableSizes()) {
        QImage got = icon.pixmap(size).toImage();
        QCOMPARE(got.size(), size * qApp->devicePixelRatio());
        got.setDevicePixelRatio(1);
        QCOMPARE(got, productPixmap(got.width()).toImage());
    }
}

void TstShell::companionsStayAboveMain() {
    Shell shell;
    shell.show();
    // Made only when first opened, and then kept above main all the same.
    const auto made = [] {
        QStringList names;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<SettingsDialog *>(w) || qobject_cast<AboutWindow *>(w) || qobject_cast<HelpWindow *>(w))
                names << w->objectName();
        names.sort();
        return names;
    };
    QCOMPARE(made(), QStringList());
    child<QAction>(&shell.main, "mnusetup")->trigger();
    QCOMPARE(made(), QStringList{"frmsetup"});
    child<QAction>(&shell.main, "mnuklaxor")->trigger();
    child<QAction>(&shell.main, "mnuhelp")->trigger();
    QCOMPARE(made(), (QStringList{"frmabout", "frmsetup", "help"}));
    for (QWidget *w : {static_cast<QWidget *>(&shell.setup()), static_cast<QWidget *>(&shell.about()),
                       static_cast<QWidget *>(shell.companions.help().window())}) {
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        QVERIFY2(!w->parent(), qPrintable(w->objectName()));  // outlives the main window
        QVERIFY(w->windowHandle());
        QCOMPARE(w->windowHandle()->transientParent(), shell.main.windowHandle());
    }
}

void TstShell::placeClearOf_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("keep");
    QTest::addColumn<QPoint>("place");
    const QRect line(100, 700, 600, 40);
    QTest::newRow("already clear") << QRect(150, 100, 400, 300) << line << QPoint(150, 100);
    QTest::newRow("above") << QRect(150, 500, 400, 300) << line << QPoint(150, 393);
    QTest::newRow("below: no room above") << QRect(150, 100, 400, 300) << QRect(100, 250, 600, 40) << QPoint(150, 297);
    QTest::newRow("slid onto the screen") << QRect(-50, 500, 400, 300) << line << QPoint(0, 393);
    QTest::newRow("beside: too tall for above or below")
        << QRect(150, 100, 400, 700) << QRect(100, 450, 300, 40) << QPoint(407, 100);
    QTest::newRow("no room anywhere") << QRect(0, 0, 1000, 800) << QRect(100, 300, 800, 40) << QPoint(0, 0);
}

void TstShell::placeClearOf() {
    QFETCH(QRect, frame);
    QFETCH(QRect, keep);
    QFETCH(QPoint, place);
    QCOMPARE(klaxor::placeClearOf(frame, keep, QRect(0, 0, 1000, 800)), place);
}

void TstShell::setupLeavesTheStatusLineInView() {
    Shell shell;
    // Low on the screen, so that the dialog over its middle would hide the status line.
    shell.main.move(available().left() + 20, available().bottom() - shell.main.frameGeometry().height() - 10);
    shell.show();
    child<QAction>(&shell.main, "mnusetup")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.setup()));
    const QRect line = shell.main.statusLineGeometry();
    QVERIFY(line.isValid());
    const QRect dialog = shell.setup().frameGeometry();
    if (dialog.height() + line.height() + 16 > available().height())
        QSKIP("this screen has no room for the dialog beside the status line");
    QVERIFY2(!dialog.intersects(line), qPrintable(QString("dialog %1,%2 %3x%4, status line at %5")
                                                      .arg(dialog.x())
                                                      .arg(dialog.y())
                                                      .arg(dialog.width())
                                                      .arg(dialog.height())
                                                      .arg(line.y())));
    QVERIFY(available().contains(dialog));
}

void TstShell::helpReadsInEveryTheme_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << QApplication::style()->standardPalette();
    QTest::newRow("dark") << darkPalette();
}

void TstShell::helpReadsInEveryTheme() {
    QFETCH(QPalette, palette);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(palette);
    Help help;
    help.window()->showContents();
    QVERIFY(QTest::qWaitForWindowExposed(help.window()));
    QTextBrowser *browser = help.window()->browser();
    QWidget *view = browser->viewport();
    // A heading and the shaded note, each brought into view and measured.
    for (const char *text : {"Contents", "Klaxor never answers a call."}) {
        const QTextBlock block = browser->document()->find(QString::fromUtf8(text)).block();
        QVERIFY2(block.isValid(), text);
        const QRectF box = browser->document()->documentLayout()->blockBoundingRect(block);
        browser->verticalScrollBar()->setValue(int(box.top()) - 20);
        const QRect seen =
            box.toRect().translated(0, -browser->verticalScrollBar()->value()).adjusted(2, 2, -2, -2) & view->rect();
        const double measured = textContrast(view->grab(seen).toImage().convertToFormat(QImage::Format_RGB32));
        QVERIFY2(measured >= 4.5, qPrintable(QString("%1: %2:1").arg(text).arg(measured, 0, 'f', 2)));
    }
    QApplication::setPalette(before);
}

void TstShell::helpClosesByKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
}

void TstShell::helpClosesByKey() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Help help;
    HelpWindow *window = help.window();
    window->showContents();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->browser(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!window->isVisible());
    window->showContents();  // hidden, not gone
    QVERIFY(window->isVisible());
}

void TstShell::mainKeepsItsPlace() {
    Shell shell;
    QFile f(shell.rig.storePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray firstRun = f.readAll();
    f.close();
    QVERIFY(!firstRun.contains("Window"));
    const auto endRun = [] {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    };

    // A run that leaves the window where it was leaves the store as it was.
    shell.show();
    endRun();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), firstRun);
    f.close();

    // Moved and resized: the end saves it, and the next run opens it there.
    shell.main.setGeometry(QRect(available().topLeft() + QPoint(40, 50), QSize(560, 400)));
    const QRect kept = shell.main.geometry();
    endRun();
    QVERIFY(!shell.rig.store.groupValue("Window", "geometry").isEmpty());
    SettingsStore again(shell.rig.storePath());
    MainWindow next(shell.rig.engine);
    restoreWindowPlace(next, again);
    QCOMPARE(next.geometry(), kept);
}

void TstShell::placeOffEveryScreenComesBack() {
    Rig rig;
    rig.writeDefaults();
    {
        MainWindow gone(rig.engine);
        gone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gone));
        // As saved on a second screen, right of this one, that is no longer there.
        gone.move(available().right() + 900, available().bottom() + 700);
        saveWindowPlace(gone, rig.store);
    }
    MainWindow back(rig.engine);
    restoreWindowPlace(back, rig.store);
    back.show();
    QVERIFY(QTest::qWaitForWindowExposed(&back));
    // All of it on the screen, and its title bar to grab (before it is shown
    // the window manager's frame can only be guessed).
    QVERIFY2(available().contains(back.geometry()) && available().contains(back.frameGeometry().topLeft()),
             qPrintable(QString("%1,%2").arg(back.frameGeometry().x()).arg(back.frameGeometry().y())));
}

// "Send a test push" sends to the targets as typed, before OK, and says
// what each answered under the button; the events' own push is untouched.
void TstShell::testPushFromTheDialog() {
    Shell s;
    s.rig.engine.runStartup();
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray request;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, peer, [&request, peer] {
            request += peer->readAll();
            const qsizetype head = request.indexOf("\r\n\r\n");
            const qsizetype length =
                request.mid(request.toLower().indexOf("content-length:") + 15, 8).trimmed().toInt();
            if (head < 0 || request.size() < head + 4 + length) return;
            peer->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            peer->disconnectFromHost();
        });
    });
    SettingsDialog &setup = s.setup();
    setup.showSettings();
    auto *result = child<QLabel>(&setup, "lbltestpush");
    QTest::mouseClick(child<QPushButton>(&setup, "cmdtestpush"), Qt::LeftButton);
    QCOMPARE(result->text(), QString("No push target to test."));

    // Two targets, each answer on a line of its own: one that takes it, one
    // that is not there.
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost));
    const quint16 closed = gone.serverPort();
    gone.close();
    s.rig.live.get().push =
        QString("json://127.0.0.1:%1/hook\njson://127.0.0.1:%2/hook").arg(server.serverPort()).arg(closed);
    QTest::mouseClick(child<QPushButton>(&setup, "cmdtestpush"), Qt::LeftButton);
    // The test goes out on an outlet of its own: the events' push has no
    // target for it. (Once the clock moves, an event of the engine's takes
    // the targets the open dialog holds, as every setting it holds applies.)
    QVERIFY(!s.rig.wiring.push.active());
    // The virtual clock moves too, past any back-off before a push is given up.
    const auto answered = [&] {
        return result->text().contains(QString("%1/hook: 200").arg(server.serverPort())) &&
               result->text().contains(QRegularExpression(QString("Push to \\S*%1/hook failed").arg(closed)));
    };
    for (int i = 0; i < 200 && !answered(); ++i) {
        QTest::qWait(50);
        s.rig.clock.advance(1000);
    }
    QVERIFY2(answered(), qPrintable(result->text()));
    QVERIFY2(request.contains("Test push from Klaxor"), request.constData());
    // Nothing saved.
    QCOMPARE(s.rig.store.read("push"), QString());
}

QTEST_MAIN(TstShell)
#include "tst_shell.moc"
