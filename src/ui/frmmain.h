#pragma once
// The main window: log, status line, date, clock and the menus. It shows
// what the engine says and passes commands on; it decides nothing.

#include <QMainWindow>

class QAction;
class QGroupBox;
class QPushButton;

namespace klaxor {

class Engine;
class LogView;

class FrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Creating the window runs the engine's start-up.
    explicit FrmMain(Engine &engine, QWidget *parent = nullptr);
    ~FrmMain() override;

    QStringList logLines() const;
    QString statusText() const;
    QString dateText() const;
    QString clockText() const;
    bool logVisible() const;

    QAction *mnusetup, *mnutest, *mnususpend, *mnuenable, *mnuexit;
    QAction *mnuviewlog, *mnuhidelog, *mnuclearlog;
    QAction *mnuklaxor, *mnuhelp;

signals:
    void setupRequested();
    void aboutRequested();
    void helpRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void appendLog(const QString &line);

    Engine &engine_;
    QGroupBox *frlog_;
    LogView *lstlog_;
    QGroupBox *frstatus_;
    class TextBox;
    TextBox *txtstatus_;
    TextBox *txtdate_;
    TextBox *txtclock_;
    QPushButton *cmdPage_;
};

}  // namespace klaxor
