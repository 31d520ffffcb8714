#include "help.h"

#include "core/translations.h"
#include "core/version.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace klaxor {

namespace {
// The page's colours for the theme: the text itself is the palette's, and
// the headings and shaded boxes must stand apart from it on a dark ground too.
QString coloursFor(const QPalette &palette) {
    const bool dark = palette.color(QPalette::Base).lightnessF() < 0.5;
    const char *heading = dark ? "#9ec5f0" : "#1d3557";
    const char *tableHead = dark ? "#3a4350" : "#dde4ec";
    const char *note = dark ? "#4a4026" : "#fff6d6";
    // Long lines of code wrap rather than widen the page.
    return QStringLiteral("h1, h2 { color: %1; } th { background: %2; } .note { background: %3; } "
                          "pre { white-space: pre-wrap; }")
        .arg(QLatin1String(heading), QLatin1String(tableHead), QLatin1String(note));
}
}  // namespace

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("help"));
    setWindowTitle(tr("%1 Help").arg(productTitle()));
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpbrowser"));
    browser_->setOpenExternalLinks(true);
    browser_->document()->setDocumentMargin(14);
    browser_->document()->setDefaultStyleSheet(coloursFor(browser_->palette()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    // Wide enough for the tables without a scroll bar across.
    wantedSize_ = QSize(720, 640);
    resize(wantedSize_);
    // Closed as other viewers are; it stays loaded for the next F1.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange) {
        browser_->document()->setDefaultStyleSheet(coloursFor(browser_->palette()));
        if (!browser_->source().isEmpty()) browser_->reload();
    }
    QWidget::changeEvent(event);
}

QUrl HelpWindow::contentsUrl() {
    // The page in the language of the catalogue loaded, else the English.
    const QString page = QStringLiteral(":/help/klaxor_%1.html").arg(uiLanguage());
    if (QFile::exists(page)) return QUrl(QStringLiteral("qrc%1#contents").arg(page));
    return QUrl(QStringLiteral("qrc:/help/klaxor.html#contents"));
}

QRect HelpWindow::placeWithin(const QRect &available, const QRect &near, const QSize &wanted, const QSize &decoration) {
    const QSize inside = wanted.boundedTo(available.size() - decoration).expandedTo(QSize(1, 1));
    QRect frame(QPoint(), inside + decoration);
    frame.moveCenter(near.isValid() ? near.center() : available.center());
    frame.moveLeft(qBound(available.left(), frame.left(), available.right() - frame.width() + 1));
    frame.moveTop(qBound(available.top(), frame.top(), available.bottom() - frame.height() + 1));
    return {frame.topLeft(), inside};
}

void HelpWindow::showContents() {
    const QUrl url = contentsUrl();
    browser_->setSource(url.adjusted(QUrl::RemoveFragment));
    if (!isVisible()) {
        // On the screen of the window it is asked from, whole: a window
        // manager may put it anywhere, its bottom off the screen.
        const QWidget *near = QApplication::activeWindow();
        if (near == this) near = nullptr;
        const QScreen *screen = near ? near->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QSize decoration = near ? near->frameGeometry().size() - near->geometry().size() : QSize();
            const QRect place = placeWithin(screen->availableGeometry(), near ? near->frameGeometry() : QRect(),
                                            wantedSize_, decoration);
            resize(place.size());
            move(place.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
    // After show(): only a laid-out document can scroll to an anchor.
    browser_->setSource(url);
    browser_->scrollToAnchor(url.fragment());
    // Keep the page margin above the heading instead of cutting it off.
    QScrollBar *bar = browser_->verticalScrollBar();
    bar->setValue(bar->value() - int(browser_->document()->documentMargin()));
}

Help::Help(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }

Help::~Help() {
    qApp->removeEventFilter(this);
    delete window_;
}

HelpWindow *Help::window() {
    if (!window_) {
        window_ = new HelpWindow;
        emit windowMade(window_);
    }
    return window_;
}

void Help::pressF1(QWidget *fallback) {
    QWidget *target = QApplication::activeWindow();
    if (!target) target = fallback;
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

bool Help::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift+F1 stays "What's This?".
        const auto chord = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
        if (key->key() == Qt::Key_F1 && !(key->modifiers() & chord)) {
            window()->showContents();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace klaxor
