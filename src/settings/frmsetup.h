#pragma once
// The settings dialog: the visible face of the live settings record. Its
// controls show the record and every edit goes straight into it; what the
// keys and OK do is decided in setupactions.

#include "settings/setupactions.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace klaxor {

class LiveSettingsHolder;
class Messages;
class MSComm;

class FrmSetup : public QDialog {
    Q_OBJECT
public:
    FrmSetup(LiveSettingsHolder &holder, MSComm &comm, Messages &messages, QWidget *parent = nullptr);
    ~FrmSetup() override;

    // Gets the record (loading it if needed) and shows it, modeless.
    void showSettings();

    // Cancel, Esc and the window's close button: drop the unsaved edits.
    void reject() override;

    QGroupBox *Frame1, *Frame6, *frtransmit, *frcallout, *frpage, *frgrace, *Frame2, *frtransnum, *frphone;
    // Baud3 .. Baud96, in LiveSettings::kBaudRates order.
    std::array<QRadioButton *, 6> baud{};
    QRadioButton *Baud3, *Baud6, *Baud12, *Baud24, *Baud48, *Baud96;
    // ComPort(1..4); element 0 unused so indices read as the port numbers.
    std::array<QRadioButton *, 5> ComPort{};
    QComboBox *cmbtransmit;
    QLineEdit *txtcallout, *txtpage, *txtgrace, *txtnumber, *txtresp, *txtphhangup;
    QCheckBox *chkpound, *chkphone;
    QPushButton *OKButton, *CancelButton;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();
    void ok();
    QLineEdit *box(SetupField field) const;

    LiveSettingsHolder &holder_;
    MSComm &comm_;
    Messages &messages_;
    bool filling_ = false;
};

}  // namespace klaxor
