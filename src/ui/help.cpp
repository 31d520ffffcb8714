#include "help.h"

#include "core/version.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace klaxor {

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("help"));
    setWindowTitle(tr("%1 Help").arg(productTitle()));
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpbrowser"));
    browser_->setOpenExternalLinks(true);
    browser_->document()->setDocumentMargin(14);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(640, 560);
    // Closed as other viewers are; it stays loaded for the next F1.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
}

HelpWindow::~HelpWindow() = default;

QUrl HelpWindow::contentsUrl() { return QUrl(QStringLiteral("qrc:/help/klaxor.html#contents")); }

void HelpWindow::showContents() {
    const QUrl url = contentsUrl();
    browser_->setSource(url.adjusted(QUrl::RemoveFragment));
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

Help::Help(QObject *parent) : QObject(parent), window_(new HelpWindow) {
    qApp->installEventFilter(this);
}

Help::~Help() {
    qApp->removeEventFilter(this);
    delete window_;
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
            window_->showContents();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace klaxor
