#pragma once
// The main window: log, status line, date, clock and the menus. It shows
// what the engine says and passes commands on; it decides nothing.

#include <QMainWindow>

class QGroupBox;

namespace klaxor {

class Engine;
class LogView;
class TextBox;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Creating the window runs the engine's start-up.
    explicit MainWindow(Engine &engine, QWidget *parent = nullptr);
    ~MainWindow() override;

    QStringList logLines() const;
    QString statusText() const;
    QString dateText() const;
    QString clockText() const;
    bool logVisible() const;
    // The status, date and clock boxes, in screen coordinates.
    QRect statusLineGeometry() const;

signals:
    void setupRequested();
    void aboutRequested();
    void helpRequested();
    // Log Window > Open History: the history file in the desktop's viewer.
    void historyRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void appendLog(const QString &line, const QString &label, const QString &date, const QString &time);
    void showListening(bool listening);

    Engine &engine_;
    QGroupBox *logGroup_;
    LogView *log_;
    QGroupBox *statusGroup_;
    TextBox *status_;
    TextBox *date_;
    TextBox *clock_;
};

}  // namespace klaxor
