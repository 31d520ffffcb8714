#pragma once
// The About window: product name, version and credits. Modeless; one
// window for the whole run, hidden again by OK.

#include <QDialog>

namespace klaxor {

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *parent = nullptr);
    ~AboutWindow() override;

    // Shows the window modeless and brings it to the front.
    void showAbout();
};

}  // namespace klaxor
