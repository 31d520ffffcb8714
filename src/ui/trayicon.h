#pragma once
// The tray icon: the tray state's picture and tooltip, the File menu's
// commands, and the main window hidden to the tray when minimised. It shows
// and forwards; the state decides. Its balloon shows notifications only
// where the desktop notifier finds no service.

#include "engine/traystate.h"

#include <QIcon>
#include <QObject>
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showState();

    TrayState &state_;
    QWidget &window_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon *icon_;
    TrayState::Picture shownPicture_;
    bool shownSuspended_ = false;
};

}  // namespace klaxor
