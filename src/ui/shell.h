#pragma once
// The windows around the main window. Settings, About and Help are not
// owned by it (once made they live for the whole run, before and after it),
// but stay above it; the main window keeps its place from run to run.

#include "ui/help.h"

#include <QPoint>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace klaxor {

class AboutWindow;
class Engine;
class MainWindow;
class Messages;
class Push;
class SettingsDialog;
class SettingsStore;
class Wiring;

// Keeps window above owner (transient for it, from each show on) without
// owner owning it; ends with owner.
void keepAbove(QWidget &window, QWidget &owner);

// Where a window whose frame would be at frame goes so that it leaves keep
// uncovered, within available: above keep, else below, else beside it, as
// near to frame as fits. frame's own place if it already leaves keep be,
// or if there is no room.
QPoint placeClearOf(const QRect &frame, const QRect &keep, const QRect &available);

// Moves window, about to be shown over owner, clear of keep (in screen
// coordinates) where owner's screen has room.
void moveClearOf(QWidget &window, const QWidget &owner, const QRect &keep);

// The main window's place (group "Window" in the store): restored before it
// is shown, and brought back onto a screen if it is off every one.
void restoreWindowPlace(QWidget &window, const SettingsStore &store);
void saveWindowPlace(const QWidget &window, SettingsStore &store);

// Opens the history file in the desktop's viewer for text files. With none
// set (as xdg-mime tells), or none to be started, a message box says so and
// where the file is. Answers come later, on context's loop.
void openHistory(const QString &path, Messages &messages, QObject *context);

// The settings dialog, the About window and Help of a run. Each window is
// made the first time it is asked for: a run that never opens one never
// holds its widgets.
class Companions {
public:
    Companions(Wiring &wiring, Messages &messages);
    ~Companions();

    SettingsDialog &setup();
    AboutWindow &about();
    Help &help() { return help_; }
    // Called with each window as it is made, and now with those made already.
    void whenMade(std::function<void(QWidget &)> made);

private:
    void made(QWidget &window) const;
    void sendTestPush(const QString &targets);

    Wiring &wiring_;
    Messages &messages_;
    std::unique_ptr<SettingsDialog> setup_;
    std::unique_ptr<AboutWindow> about_;
    // The dialog's test pushes: their own outlet, apart from the events'.
    std::unique_ptr<Push> testPush_;
    QStringList testPushAnswers_;
    Help help_;
    std::function<void(QWidget &)> made_;
};

// Connects main's menus and the engine's requests to the other windows,
// keeps those above main, and restores main's place now and, if the user
// moved or resized it, saves it when the program ends and when the session
// manager asks for what is to be saved. Call before showing main.
void attachShell(MainWindow &main, Wiring &wiring, Companions &companions);

// The desktop session's end, as the engine follows it: when the session
// ends (aboutToQuit) the engine hangs up and the run ends. The session
// manager's commit request comes before a logout that may yet be
// cancelled, so it only saves (attachShell) and leaves the engine running.
void followSession(Engine &engine);

}  // namespace klaxor
