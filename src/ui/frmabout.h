#pragma once
// The About window: product name, version and credits. Modeless; one
// window for the whole run, hidden again by OK.

#include <QDialog>

class QLabel;
class QPushButton;

namespace klaxor {

class FrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit FrmAbout(QWidget *parent = nullptr);
    ~FrmAbout() override;

    // Shows the window modeless and brings it to the front.
    void showAbout();

    QLabel *lblabout;
    QLabel *Label1;
    QPushButton *cmdabout;
};

}  // namespace klaxor
