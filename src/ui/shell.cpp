#include "shell.h"

#include "engine/wiring.h"
#include "settings/store.h"
#include "ui/aboutwindow.h"
#include "ui/help.h"
#include "ui/mainwindow.h"
#include "ui/settingsdialog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace klaxor {

namespace {
const QString kWindowGroup = QStringLiteral("Window");
const QString kGeometryKey = QStringLiteral("geometry");
constexpr int kGap = 8;

bool onSomeScreen(const QRect &frame) {
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Enough of it to grab the title bar.
    return std::any_of(screens.begin(), screens.end(), [&](const QScreen *screen) {
        const QRect seen = screen->availableGeometry() & frame;
        return seen.width() >= qMin(frame.width(), 100) && seen.height() >= qMin(frame.height(), 30);
    });
}
}  // namespace

void keepAbove(QWidget &window, QWidget &owner) {
    window.winId();  // both need their native windows for this
    owner.winId();
    window.windowHandle()->setTransientParent(owner.windowHandle());
}

QPoint placeClearOf(const QRect &frame, const QRect &keep, const QRect &available) {
    if (!frame.intersects(keep)) return frame.topLeft();
    QRect above = frame, below = frame, right = frame, left = frame;
    above.moveBottom(keep.top() - kGap);
    below.moveTop(keep.bottom() + kGap);
    right.moveLeft(keep.right() + kGap);
    left.moveRight(keep.left() - kGap);
    for (QRect place : {above, below, right, left}) {
        // Slid along the side it keeps, to stay on the screen.
        if (place.right() > available.right()) place.moveRight(available.right());
        if (place.left() < available.left()) place.moveLeft(available.left());
        if (place.bottom() > available.bottom()) place.moveBottom(available.bottom());
        if (place.top() < available.top()) place.moveTop(available.top());
        if (!place.intersects(keep) && available.contains(place)) return place.topLeft();
    }
    return frame.topLeft();
}

void moveClearOf(QWidget &window, const QWidget &owner, const QRect &keep) {
    if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
    // Not yet shown, a window has no frame of its own: it will get one like owner's.
    const QSize decoration = owner.frameGeometry().size() - owner.geometry().size();
    QRect frame(QPoint(), window.size() + decoration);
    frame.moveCenter(owner.frameGeometry().center());
    const QScreen *screen = owner.screen();
    if (!screen) return;
    window.move(placeClearOf(frame, keep, screen->availableGeometry()));
}

void restoreWindowPlace(QWidget &window, const SettingsStore &store) {
    const QByteArray saved = store.groupValue(kWindowGroup, kGeometryKey);
    if (saved.isEmpty() || !window.restoreGeometry(saved)) return;
    // Saved on a screen that is gone, or off the edge of the one left.
    if (onSomeScreen(window.frameGeometry())) return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    QRect frame = window.frameGeometry();
    frame.setSize(frame.size().boundedTo(available.size()));
    frame.moveCenter(available.center());
    window.resize(window.size().boundedTo(available.size()));
    window.move(frame.topLeft());
}

void saveWindowPlace(const QWidget &window, SettingsStore &store) {
    store.saveGroupValue(kWindowGroup, kGeometryKey, window.saveGeometry());
}

void attachShell(MainWindow &main, Wiring &wiring, SettingsDialog &setup, AboutWindow &about, Help &help) {
    restoreWindowPlace(main, wiring.store);
    SettingsStore &store = wiring.store;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &main, [&main, &store] { saveWindowPlace(main, store); });

    keepAbove(setup, main);
    keepAbove(about, main);
    keepAbove(*help.window(), main);
    // Users change the delay while they watch the countdown.
    auto showSetup = [&main, &setup] {
        if (!setup.isVisible()) moveClearOf(setup, main, main.statusLineGeometry());
        setup.showSettings();
    };
    QObject::connect(&main, &MainWindow::setupRequested, &setup, showSetup);
    QObject::connect(&wiring.engine, &Engine::setupRequested, &setup, showSetup);
    QObject::connect(&main, &MainWindow::aboutRequested, &about, &AboutWindow::showAbout);
    QObject::connect(&main, &MainWindow::helpRequested, &main, [&main] { Help::pressF1(&main); });
}

}  // namespace klaxor
