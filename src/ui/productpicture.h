#pragma once
// The product picture (pager, bell, name and version), painted so it needs
// no image plugin: the splash window shows it, About and the window icon
// show the pager.

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace klaxor {

// ratio: the screen's device pixels per pixel.
QPixmap productPicture(const QSize &size, qreal ratio = 1);
QIcon productIcon();
// The icon's picture at one size. Taken from the icon, a pixmap would go
// through the pixmap cache, whose clean-up timer then wakes the program
// every 30 seconds for good.
QPixmap productPixmap(int side, qreal ratio = 1);

}  // namespace klaxor
