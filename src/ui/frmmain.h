#pragma once
// The main window: log, status line, date, clock and the menus. It shows
// what the engine says and passes commands on; it decides nothing.

#include <QMainWindow>

class QAction;
class QGroupBox;
class QLabel;
class QListView;
class QPushButton;
class QStringListModel;

namespace klaxor {

class Engine;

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
    QListView *lstlog_;
    QStringListModel *log_;
    QGroupBox *frstatus_;
    QLabel *txtstatus_;
    QLabel *txtdate_;
    QLabel *txtclock_;
    QPushButton *cmdPage_;
    bool scrollPending_ = false;
};

}  // namespace klaxor
