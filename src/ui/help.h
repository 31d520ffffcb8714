#pragma once
// Help: our own HTML, compiled in, shown in a window of our own. F1
// anywhere in the program opens it at its contents; the Help menu item
// presses F1 for the user.

#include <QObject>
#include <QRect>
#include <QSize>
#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace klaxor {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    ~HelpWindow() override;

    static QUrl contentsUrl();
    // Where a window of wanted size goes near the window at near (both
    // frames, the window's decoration around its inside): shrunk to fit
    // available and moved inside it. The frame's top left and the size inside.
    static QRect placeWithin(const QRect &available, const QRect &near, const QSize &wanted, const QSize &decoration);

    // Shows the help at its contents, in front.
    void showContents();
    QTextBrowser *browser() const { return browser_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QTextBrowser *browser_;
    QSize wantedSize_;
};

class Help : public QObject {
    Q_OBJECT
public:
    // Watches the whole application for F1.
    explicit Help(QObject *parent = nullptr);
    ~Help() override;

    // Made the first time it is asked for (F1 included), so a run that never
    // opens Help never holds the browser.
    HelpWindow *window();
    HelpWindow *windowIfMade() const { return window_; }

    // Sends F1 to the program's active window (else to fallback), and
    // returns once it has been handled.
    static void pressF1(QWidget *fallback);

signals:
    void windowMade(klaxor::HelpWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HelpWindow *window_ = nullptr;
};

}  // namespace klaxor
