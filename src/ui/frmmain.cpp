#include "frmmain.h"

#include "engine/engine.h"
#include "ui/logview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QMenuBar>
#include <QPushButton>
#include <QStaticText>
#include <QVBoxLayout>

namespace klaxor {

// A read-only, centred, one-line text box. Drawn by hand: the status and
// the clock change every second, and a label or line edit would ask the
// layout to recompute the window each time.
class FrmMain::TextBox final : public QFrame {
public:
    TextBox(QWidget *parent, int minChars) : QFrame(parent), minChars_(minChars) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, p.color(QPalette::Button));
        p.setColor(QPalette::WindowText, Qt::black);
        setPalette(p);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QFont f = font();
        f.setStyleStrategy(QFont::PreferNoShaping);
        setFont(f);
        shown_.setTextFormat(Qt::PlainText);
    }
    QString text() const { return shown_.text(); }
    void setText(const QString &text) {
        if (text == shown_.text()) return;
        shown_.setText(text);
        shown_.prepare(QTransform(), font());
        update(contentsRect());
    }
    QSize sizeHint() const override {
        const QFontMetrics fm = fontMetrics();
        return {fm.averageCharWidth() * minChars_ + 2 * frameWidth() + 8, fm.height() + 2 * frameWidth() + 8};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent *event) override {
        if (event->type() == QEvent::FontChange) shown_.prepare(QTransform(), font());
        QFrame::changeEvent(event);
    }
    void paintEvent(QPaintEvent *event) override {
        // A new text dirties only the inside; the frame is drawn when exposed.
        const QRect inside = contentsRect();
        if (!inside.contains(event->rect())) QFrame::paintEvent(event);
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QSizeF size = shown_.size();
        p.drawStaticText(QPointF(inside.x() + (inside.width() - size.width()) / 2,
                                 inside.y() + (inside.height() - size.height()) / 2),
                         shown_);
    }

private:
    int minChars_;
    QStaticText shown_;  // the text, laid out once for each change
};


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
    lstlog_ = new LogView(frlog_);
    lstlog_->setObjectName(QStringLiteral("lstlog"));
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleStrategy(QFont::PreferNoShaping);
    lstlog_->setFont(mono);
    logLayout->addWidget(lstlog_);
    layout->addWidget(frlog_, 1);

    auto *bottom = new QHBoxLayout;
    frstatus_ = new QGroupBox(QStringLiteral("Status"), central);
    frstatus_->setObjectName(QStringLiteral("frstatus"));
    auto *statusLayout = new QHBoxLayout(frstatus_);
    txtstatus_ = new TextBox(frstatus_, 34);
    txtstatus_->setObjectName(QStringLiteral("txtstatus"));
    statusLayout->addWidget(txtstatus_);
    bottom->addWidget(frstatus_, 1);
    txtdate_ = new TextBox(central, 16);
    txtdate_->setObjectName(QStringLiteral("txtdate"));
    txtclock_ = new TextBox(central, 14);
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
                                    [this] { lstlog_->clear(); });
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
    connect(&engine_, &Engine::statusChanged, txtstatus_, &TextBox::setText);
    connect(&engine_, &Engine::dateChanged, txtdate_, &TextBox::setText);
    connect(&engine_, &Engine::clockChanged, txtclock_, &TextBox::setText);

    resize(620, 380);
    engine_.startup();
}

FrmMain::~FrmMain() = default;

void FrmMain::appendLog(const QString &line) { lstlog_->append(line); }

QStringList FrmMain::logLines() const { return lstlog_->lines(); }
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
