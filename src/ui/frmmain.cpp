#include "frmmain.h"

#include "engine/engine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace klaxor {

namespace {
// A read-only text box. A label drawn as a sunken box: it repaints far more
// cheaply than a QLineEdit, and the status changes every second.
QLabel *readOnlyBox(QWidget *parent, int minChars) {
    auto *box = new QLabel(parent);
    box->setAlignment(Qt::AlignCenter);
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    box->setAutoFillBackground(true);
    QPalette p = box->palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    p.setColor(QPalette::WindowText, Qt::black);
    box->setPalette(p);
    box->setMinimumWidth(box->fontMetrics().averageCharWidth() * minChars);
    box->setMinimumHeight(box->fontMetrics().height() + 10);
    return box;
}
}  // namespace

FrmMain::FrmMain(Engine &engine, QWidget *parent) : QMainWindow(parent), engine_(engine) {
    setObjectName(QStringLiteral("frmmain"));
    setWindowTitle(QStringLiteral("Klaxor! 1.5"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    frlog_ = new QGroupBox(QStringLiteral("Log Window"), central);
    frlog_->setObjectName(QStringLiteral("frlog"));
    auto *logLayout = new QVBoxLayout(frlog_);
    lstlog_ = new QListView(frlog_);
    lstlog_->setObjectName(QStringLiteral("lstlog"));
    log_ = new QStringListModel(this);
    lstlog_->setModel(log_);
    lstlog_->setUniformItemSizes(true);
    lstlog_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstlog_->setFont(QFont(QStringLiteral("Monospace")));
    logLayout->addWidget(lstlog_);
    layout->addWidget(frlog_, 1);

    auto *bottom = new QHBoxLayout;
    frstatus_ = new QGroupBox(QStringLiteral("Status"), central);
    frstatus_->setObjectName(QStringLiteral("frstatus"));
    auto *statusLayout = new QHBoxLayout(frstatus_);
    txtstatus_ = readOnlyBox(frstatus_, 34);
    txtstatus_->setObjectName(QStringLiteral("txtstatus"));
    statusLayout->addWidget(txtstatus_);
    bottom->addWidget(frstatus_, 1);
    txtdate_ = readOnlyBox(central, 16);
    txtdate_->setObjectName(QStringLiteral("txtdate"));
    txtclock_ = readOnlyBox(central, 14);
    txtclock_->setObjectName(QStringLiteral("txtclock"));
    bottom->addWidget(txtdate_, 0, Qt::AlignBottom);
    bottom->addWidget(txtclock_, 0, Qt::AlignBottom);
    layout->addLayout(bottom);

    cmdPage_ = new QPushButton(QStringLiteral("Page!"), central);
    cmdPage_->setObjectName(QStringLiteral("cmdPage"));
    cmdPage_->setVisible(false);
    connect(cmdPage_, &QPushButton::clicked, &engine_, &Engine::page);

    setCentralWidget(central);

    QMenu *mnufile = menuBar()->addMenu(QStringLiteral("&File"));
    mnusetup = mnufile->addAction(QStringLiteral("&Set-up"), this, &FrmMain::setupRequested);
    mnutest = mnufile->addAction(QStringLiteral("&Test"), &engine_, &Engine::test);
    mnususpend = mnufile->addAction(QStringLiteral("&Suspend"), &engine_, &Engine::suspend);
    mnuenable = mnufile->addAction(QStringLiteral("E&nable"), &engine_, &Engine::enable);
    mnuexit = mnufile->addAction(QStringLiteral("&Exit"), qApp, &QCoreApplication::quit);
    QMenu *mnulog = menuBar()->addMenu(QStringLiteral("&Log Window"));
    mnuviewlog = mnulog->addAction(QStringLiteral("&View Log Window"), this, [this] { frlog_->setVisible(true); });
    mnuhidelog = mnulog->addAction(QStringLiteral("&Hide Log window"), this, [this] { frlog_->setVisible(false); });
    mnuclearlog = mnulog->addAction(QStringLiteral("&Clear Log Window"), this,
                                    [this] { log_->removeRows(0, log_->rowCount()); });
    QMenu *mnuabout = menuBar()->addMenu(QStringLiteral("&About..."));
    mnuklaxor = mnuabout->addAction(QStringLiteral("&Klaxor!"), this, &FrmMain::aboutRequested);
    mnuhelp = mnuabout->addAction(QStringLiteral("&Help"), this, &FrmMain::helpRequested);
    const std::pair<QAction *, const char *> names[] = {
        {mnusetup, "mnusetup"},       {mnutest, "mnutest"},         {mnususpend, "mnususpend"},
        {mnuenable, "mnuenable"},     {mnuexit, "mnuexit"},         {mnuviewlog, "mnuviewlog"},
        {mnuhidelog, "mnuhidelog"},   {mnuclearlog, "mnuclearlog"}, {mnuklaxor, "mnuklaxor"},
        {mnuhelp, "mnuhelp"}};
    for (const auto &[action, name] : names) action->setObjectName(QLatin1String(name));

    connect(&engine_, &Engine::logged, this, &FrmMain::appendLog);
    connect(&engine_, &Engine::statusChanged, txtstatus_, &QLabel::setText);
    connect(&engine_, &Engine::dateChanged, txtdate_, &QLabel::setText);
    connect(&engine_, &Engine::clockChanged, txtclock_, &QLabel::setText);

    resize(620, 380);
    engine_.startup();
}

FrmMain::~FrmMain() = default;

void FrmMain::appendLog(const QString &line) {
    const int row = log_->rowCount();
    log_->insertRows(row, 1);
    log_->setData(log_->index(row), line);
    // Scrolling lays the whole list out again: once per turn of the event
    // loop, not once per line.
    if (scrollPending_) return;
    scrollPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            scrollPending_ = false;
            if (lstlog_->isVisible()) lstlog_->scrollToBottom();
        },
        Qt::QueuedConnection);
}

QStringList FrmMain::logLines() const { return log_->stringList(); }
QString FrmMain::statusText() const { return txtstatus_->text(); }
QString FrmMain::dateText() const { return txtdate_->text(); }
QString FrmMain::clockText() const { return txtclock_->text(); }
bool FrmMain::logVisible() const { return frlog_->isVisibleTo(this); }

void FrmMain::closeEvent(QCloseEvent *event) {
    // Closing the frame ends the program, as Exit does, releasing the port.
    event->accept();
    QCoreApplication::quit();
}

}  // namespace klaxor
