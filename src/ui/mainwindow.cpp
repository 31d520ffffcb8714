#include "mainwindow.h"

#include "core/said.h"
#include "core/version.h"

#include "engine/engine.h"
#include "ui/logview.h"
#include "ui/textbox.h"
#include "ui/wallclock.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace klaxor {

namespace {
// How much wider than its English the user's language says the longest
// status: the window starts wider by that, so that a status that fits in
// English fits in every language. Nothing for English.
int statusLengthBeyondEnglish(const QFontMetrics &fm) {
    int beyond = 0;
    for (const SaidText &t : saidTexts()) {
        if (t.kind != SaidText::Status && t.kind != SaidText::Both) continue;
        const bool counts = QLatin1StringView(t.source).contains(QLatin1StringView("Seconds"));
        const Phrase text = said(t.id, counts ? 2 : -1);
        beyond = std::max(beyond, fm.horizontalAdvance(text.shown()) - fm.horizontalAdvance(text.source()));
    }
    return beyond;
}
}  // namespace

MainWindow::MainWindow(Engine &engine, QWidget *parent) : QMainWindow(parent), engine_(engine) {
    setObjectName(QStringLiteral("frmmain"));
    setWindowTitle(productTitle());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    logGroup_ = new QGroupBox(tr("Log Window"), central);
    logGroup_->setObjectName(QStringLiteral("frlog"));
    auto *logLayout = new QVBoxLayout(logGroup_);
    log_ = new LogView(logGroup_);
    log_->setObjectName(QStringLiteral("lstlog"));
    log_->setAccessibleName(tr("Log Window"));
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleStrategy(QFont::PreferNoShaping);
    log_->setFont(mono);
    logLayout->addWidget(log_);
    layout->addWidget(logGroup_, 1);

    auto *bottom = new QHBoxLayout;
    statusGroup_ = new QGroupBox(tr("Status"), central);
    statusGroup_->setObjectName(QStringLiteral("frstatus"));
    auto *statusLayout = new QHBoxLayout(statusGroup_);
    // A screen reader hears each new status; the date and the clock change
    // with the seconds and are read when asked for.
    status_ = new TextBox(statusGroup_, 34, true);
    status_->setObjectName(QStringLiteral("txtstatus"));
    status_->setAccessibleName(tr("Status"));
    statusLayout->addWidget(status_);
    bottom->addWidget(statusGroup_, 1);
    date_ = new TextBox(central, 16, false);
    date_->setObjectName(QStringLiteral("txtdate"));
    date_->setAccessibleName(tr("Date"));
    clock_ = new TextBox(central, 14, false);
    clock_->setObjectName(QStringLiteral("txtclock"));
    clock_->setAccessibleName(tr("Clock"));
    bottom->addWidget(date_, 0, Qt::AlignBottom);
    bottom->addWidget(clock_, 0, Qt::AlignBottom);
    layout->addLayout(bottom);

    // Hidden: pages at once, without waiting for a call.
    auto *pageButton = new QPushButton(tr("Page!"), central);
    pageButton->setObjectName(QStringLiteral("cmdPage"));
    pageButton->setVisible(false);
    connect(pageButton, &QPushButton::clicked, &engine_, &Engine::page);

    setCentralWidget(central);

    // Each menu item keeps its old object name, by which tests and help find it.
    auto item = [](QMenu *menu, const QString &text, const char *name, auto *receiver, auto slot) {
        QAction *action = menu->addAction(text, receiver, slot);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    QMenu *file = menuBar()->addMenu(tr("&File"));
    // Set explicitly: Qt has no Preferences key on Linux, and no Quit key
    // on every platform.
    item(file, tr("&Set-up"), "mnusetup", this, &MainWindow::setupRequested)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    item(file, tr("&Test"), "mnutest", &engine_, &Engine::test);
    QAction *skip = item(file, tr("&Don't page this call"), "mnuskip", &engine_, &Engine::skip);
    // Only while a countdown (or a retry wait) runs: there is a call to skip.
    skip->setEnabled(engine_.canSkip());
    connect(&engine_, &Engine::stateChanged, skip, [this, skip] { skip->setEnabled(engine_.canSkip()); });
    // Suspend and Enable are ticked as the engine is, whoever changed it:
    // the menu shows which holds. A click only asks; the tick follows the engine.
    QAction *suspendItem = item(file, tr("S&uspend"), "mnususpend", &engine_, &Engine::suspend);
    QAction *enableItem = item(file, tr("E&nable"), "mnuenable", &engine_, &Engine::enable);
    auto *listening = new QActionGroup(this);
    for (QAction *a : {suspendItem, enableItem}) {
        a->setCheckable(true);
        listening->addAction(a);
    }
    const auto showSuspended = [suspendItem, enableItem](bool suspended) {
        suspendItem->setChecked(suspended);
        enableItem->setChecked(!suspended);
    };
    showSuspended(engine_.isSuspended());
    connect(&engine_, &Engine::suspendedChanged, this, showSuspended);
    for (QAction *a : {suspendItem, enableItem})
        connect(a, &QAction::triggered, this, [this, showSuspended] { showSuspended(engine_.isSuspended()); });
    item(file, tr("&Exit"), "mnuexit", &engine_, &Engine::shutDown)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu *logMenu = menuBar()->addMenu(tr("&Log Window"));
    item(logMenu, tr("&View Log Window"), "mnuviewlog", this, [this] { logGroup_->setVisible(true); });
    item(logMenu, tr("&Hide Log window"), "mnuhidelog", this, [this] { logGroup_->setVisible(false); });
    item(logMenu, tr("&Clear Log Window"), "mnuclearlog", this, [this] { log_->clear(); });
    item(logMenu, tr("&Open History"), "mnuopenhistory", this, &MainWindow::historyRequested);
    QMenu *aboutMenu = menuBar()->addMenu(tr("&About..."));
    item(aboutMenu, tr("&Klaxor!"), "mnuklaxor", this, &MainWindow::aboutRequested);
    // F1 works in every window through Help's own filter; the menu only
    // shows the key, and takes it while the menu itself is open.
    QAction *helpItem = item(aboutMenu, tr("&Help"), "mnuhelp", this, &MainWindow::helpRequested);
    helpItem->setShortcut(QKeySequence(Qt::Key_F1));
    helpItem->setShortcutContext(Qt::WidgetShortcut);

    connect(&engine_, &Engine::logged, this, &MainWindow::appendLog);
    connect(&engine_, &Engine::statusChanged, status_, &TextBox::setText);
    connect(&engine_, &Engine::dateChanged, date_, &TextBox::setText);
    connect(new WallClock(engine_.clock(), this), &WallClock::changed, clock_, &TextBox::setText);
    connect(&engine_, &Engine::listeningChanged, this, &MainWindow::showListening);

    // The program ends with its main window, once the line is free.
    connect(&engine_, &Engine::finished, this, [] { QCoreApplication::exit(0); });

    resize(620 + statusLengthBeyondEnglish(status_->fontMetrics()), 380);
    engine_.runStartup();
}

MainWindow::~MainWindow() = default;

void MainWindow::appendLog(const QString &line, const QString &label, const QString &date, const QString &time) {
    log_->append(line, label, date, time);
}

void MainWindow::showListening(bool listening) {
    setWindowTitle(listening ? productTitle() : tr("%1 - Not listening: %2").arg(productTitle(), engine_.deafName()));
}

QStringList MainWindow::logLines() const { return log_->lines(); }
QString MainWindow::statusText() const { return status_->text(); }
QString MainWindow::dateText() const { return date_->text(); }
QString MainWindow::clockText() const { return clock_->text(); }
bool MainWindow::logVisible() const { return logGroup_->isVisibleTo(this); }

QRect MainWindow::statusLineGeometry() const {
    const QRect line = statusGroup_->geometry() | date_->geometry() | clock_->geometry();
    return QRect(centralWidget()->mapToGlobal(line.topLeft()), line.size());
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // Closing the frame ends the program, as Exit does: the engine frees
    // the line first, and the window goes with the program.
    if (engine_.shutDownDone()) return event->accept();
    event->ignore();
    engine_.shutDown();
}

}  // namespace klaxor
