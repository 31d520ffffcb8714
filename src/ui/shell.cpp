#include "shell.h"

#include "core/version.h"
#include "events/push.h"
#include "settings/store.h"
#include "ui/aboutwindow.h"
#include "ui/help.h"
#include "ui/mainwindow.h"
#include "ui/settingsdialog.h"
#include "wiring/wiring.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSessionManager>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace klaxor {

using namespace Qt::StringLiterals;

namespace {
const QString kWindowGroup = QStringLiteral("Window");
const QString kGeometryKey = QStringLiteral("geometry");
constexpr int kGap = 8;

// The screen showing most of frame, if any does.
const QScreen *screenShowing(const QRect &frame) {
    const QScreen *best = nullptr;
    qint64 most = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect seen = screen->availableGeometry() & frame;
        const qint64 area = qint64(seen.width()) * seen.height();
        if (!seen.isEmpty() && area > most) most = area, best = screen;
    }
    return best;
}
}  // namespace

namespace {
// Sets the transient parent as the window is shown, before the window
// system maps it: a window never shown costs no native window, and one made
// again (after destroy()) gets it back.
class AboveKeeper final : public QObject {
public:
    AboveKeeper(QWidget &window, QWidget &owner) : QObject(&owner), window_(window), owner_(owner) {
        window.installEventFilter(this);
        if (window.isVisible()) keep();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Show) keep();
        return false;
    }

private:
    void keep() {
        owner_.winId();  // both need their native windows for this
        window_.winId();
        if (window_.windowHandle()->transientParent() != owner_.windowHandle())
            window_.windowHandle()->setTransientParent(owner_.windowHandle());
    }
    QWidget &window_;
    QWidget &owner_;
};
}  // namespace

void keepAbove(QWidget &window, QWidget &owner) { new AboveKeeper(window, owner); }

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

void openHistory(const QString &path, Messages &messages, QObject *context) {
    auto noViewer = [path, &messages] {
        messages.show({QCoreApplication::translate("klaxor", "No program is set to open text files, so the history "
                                                             "cannot be shown. It is the file %1.")
                           .arg(QDir::toNativeSeparators(path)),
                       productTitle(), Message::Exclamation});
    };
    // xdg-open says nothing useful when no program is set: it may still
    // exit 0, or wait for the viewer. Asked first, xdg-mime answers at once.
    auto *query = new QProcess(context);
    QObject::connect(query, &QProcess::finished, context, [query, path, noViewer](int code, QProcess::ExitStatus how) {
        query->deleteLater();
        const bool set =
            how == QProcess::NormalExit && code == 0 && !query->readAllStandardOutput().trimmed().isEmpty();
        if (!set || !QProcess::startDetached(QStringLiteral("xdg-open"), {path})) noViewer();
    });
    QObject::connect(query, &QProcess::errorOccurred, context, [query, path, noViewer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        query->deleteLater();
        // No xdg-mime: the desktop's own way, which at least knows failure.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) noViewer();
    });
    query->start(QStringLiteral("xdg-mime"),
                 {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
}

void restoreWindowPlace(QWidget &window, const SettingsStore &store) {
    const QByteArray saved = store.groupValue(kWindowGroup, kGeometryKey);
    if (saved.isEmpty() || !window.restoreGeometry(saved)) return;
    // Saved on a screen that is gone, or at the edge of one that shrank: moved
    // (and if need be shrunk) onto the screen that shows most of it.
    const QRect frame = window.frameGeometry();
    const QScreen *screen = screenShowing(frame);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    if (available.contains(frame)) return;
    const QSize decoration = frame.size() - window.size();
    window.resize(window.size().boundedTo(available.size() - decoration));
    QRect fitted(frame.topLeft(), window.size() + decoration);
    fitted.moveLeft(qBound(available.left(), fitted.left(), available.right() - fitted.width() + 1));
    fitted.moveTop(qBound(available.top(), fitted.top(), available.bottom() - fitted.height() + 1));
    window.move(fitted.topLeft());
}

void saveWindowPlace(const QWidget &window, SettingsStore &store) {
    store.saveGroupValue(kWindowGroup, kGeometryKey, window.saveGeometry());
}

namespace {
// Saves the main window's place when the program ends or the session
// manager asks for what is to be saved, if the user moved or resized it
// since it was shown or last saved: an end that changes nothing leaves the
// store as it was.
class PlaceKeeper final : public QObject {
public:
    PlaceKeeper(QWidget &window, SettingsStore &store) : QObject(&window), window_(window), store_(store) {
        window.installEventFilter(this);
        connect(qApp, &QCoreApplication::aboutToQuit, this, &PlaceKeeper::keep);
        connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { keep(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // Once the window system has placed the window after its first show.
        if (event->type() == QEvent::Show && !shown_)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    shown_ = true;
                    shownAt_ = place();
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    void keep() {
        if (!shown_ || place() == shownAt_) return;
        saveWindowPlace(window_, store_);
        shownAt_ = place();
    }
    std::pair<QRect, Qt::WindowStates> place() const {
        return {window_.isMaximized() || window_.isFullScreen() ? window_.normalGeometry() : window_.geometry(),
                window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)};
    }
    QWidget &window_;
    SettingsStore &store_;
    bool shown_ = false;
    std::pair<QRect, Qt::WindowStates> shownAt_;
};
}  // namespace

Companions::Companions(Wiring &wiring, Messages &messages) : wiring_(wiring), messages_(messages) {
    QObject::connect(&help_, &Help::windowMade, &help_, [this](HelpWindow *window) { made(*window); });
}

Companions::~Companions() = default;

SettingsDialog &Companions::setup() {
    if (!setup_) {
        setup_ = std::make_unique<SettingsDialog>(wiring_.live, wiring_.modem, messages_);
        Engine &engine = wiring_.engine;
        setup_->setPortChangeGuard(
            [&engine](std::function<void()> proceed) { return engine.freeLineForPortChange(std::move(proceed)); });
        // The pager number may have been set or cleared.
        QObject::connect(setup_.get(), &QDialog::finished, &engine, [this, &engine] {
            engine.settingsChanged();
            wiring_.loadEventSettings();
        });
        QObject::connect(setup_.get(), &SettingsDialog::testPushRequested, setup_.get(),
                         [this](const QString &targets) { sendTestPush(targets); });
        made(*setup_);
    }
    return *setup_;
}

void Companions::sendTestPush(const QString &targets) {
    if (!testPush_) {
        testPush_ = std::make_unique<Push>(wiring_.engine.clock());
        testPush_->setEvents(QStringLiteral("test"));
        // Each target's answer, as it comes, under the button; failures
        // in the log as well, as any push's.
        QObject::connect(testPush_.get(), &Push::pushed, setup_.get(), [this](const Event &line) {
            const QStringList parts = line.text.split(QLatin1Char(' '));  // service, status, event, target
            testPushAnswers_.append(
                QCoreApplication::translate("klaxor", "Test push to %1: %2").arg(parts.value(3), parts.value(1)));
            setup_->showTestPushResult(testPushAnswers_.join(QLatin1Char('\n')));
        });
        QObject::connect(testPush_.get(), &Push::logLine, setup_.get(), [this](const QString &text) {
            testPushAnswers_.append(text);
            setup_->showTestPushResult(testPushAnswers_.join(QLatin1Char('\n')));
            wiring_.engine.say(Phrase(text).padded(2));
        });
    }
    // Every target's answer to this test, one a line.
    testPushAnswers_.clear();
    testPush_->setTargets(targets);
    if (!testPush_->active()) {
        setup_->showTestPushResult(QCoreApplication::translate("klaxor", "No push target to test."));
        return;
    }
    const QString text = QStringLiteral("Test push from Klaxor");
    testPush_->send(Event{u"test"_s,
                          wiring_.engine.clock().now(),
                          text,
                          {},
                          {},
                          0,
                          {},
                          {},
                          QCoreApplication::translate("klaxor", "Test push from Klaxor")});
}

AboutWindow &Companions::about() {
    if (!about_) {
        about_ = std::make_unique<AboutWindow>();
        made(*about_);
    }
    return *about_;
}

void Companions::whenMade(std::function<void(QWidget &)> made) {
    made_ = std::move(made);
    if (!made_) return;
    if (setup_) made_(*setup_);
    if (about_) made_(*about_);
    if (HelpWindow *window = help_.windowIfMade()) made_(*window);
}

void Companions::made(QWidget &window) const {
    if (made_) made_(window);
}

void attachShell(MainWindow &main, Wiring &wiring, Companions &companions) {
    restoreWindowPlace(main, wiring.store);
    new PlaceKeeper(main, wiring.store);

    companions.whenMade([main = QPointer<MainWindow>(&main)](QWidget &window) {
        if (main) keepAbove(window, *main);
    });
    // Users change the delay while they watch the countdown.
    auto showSetup = [&main, &companions] {
        SettingsDialog &setup = companions.setup();
        if (!setup.isVisible()) moveClearOf(setup, main, main.statusLineGeometry());
        setup.showSettings();
    };
    QObject::connect(&main, &MainWindow::setupRequested, &main, showSetup);
    QObject::connect(&wiring.engine, &Engine::setupRequested, &main, showSetup);
    QObject::connect(&main, &MainWindow::aboutRequested, &main, [&companions] { companions.about().showAbout(); });
    QObject::connect(&main, &MainWindow::helpRequested, &main, [&main] { Help::pressF1(&main); });
}

void followSession(Engine &engine) {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &engine, &Engine::shutDown);
}

}  // namespace klaxor
