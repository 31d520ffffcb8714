#pragma once
// The tray icon: the tray state's picture and tooltip, the File menu's
// commands, and the main window hidden to the tray when minimised. It shows
// and forwards; the state decides. Its balloon shows notifications only
// where the desktop notifier finds no service.

#include "ui/traystate.h"

#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace klaxor {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // The menu takes the window's File actions by their object names.
    TrayIcon(TrayState &state, QWidget &window, QObject *parent = nullptr);
    ~TrayIcon() override;

    QSystemTrayIcon *icon() const { return icon_; }
    QMenu *menu() const { return menu_.get(); }
    // Painted at whatever size is asked, so the tray never goes through
    // the pixmap cache (whose clean-up timer would wake the program).
    static QIcon picture(TrayState::Picture picture, bool suspended);
    // The menu's Show: the main window, normal and in front.
    void showWindow();
    // A balloon from the icon, with a warning sign when bad.
    void notify(const QString &title, const QString &text, bool bad);

    // Asked when the window is closed: true hides it to a tray that is
    // there, and says so in a notification, the first time only.
    void setCloseToTray(std::function<bool()> wanted) { closeToTray_ = std::move(wanted); }
    // Whether a tray shows the icon; a test may say.
    void setTrayPresent(std::function<bool()> present) { trayPresent_ = std::move(present); }

signals:
    // Each notification as it is shown.
    void notified(const QString &title, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showState();
    bool inTray() const;

    TrayState &state_;
    QWidget &window_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon *icon_;
    TrayState::Picture shownPicture_;
    bool shownSuspended_ = false;
    std::function<bool()> closeToTray_;
    std::function<bool()> trayPresent_;
    bool toldClosed_ = false;
};

}  // namespace klaxor
