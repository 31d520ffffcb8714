#pragma once
// The settings dialog: the visible face of the live settings record. Its
// controls show the record and every edit goes straight into it; what the
// keys and OK do is decided in setupactions.

#include "engine/numbers.h"
#include "settings/setupactions.h"

#include <QClipboard>
#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace klaxor {

// The dialog's pages, in the order of their tabs. The first holds the
// dialog's own controls; the others gather what was added, by topic.
enum class SettingsPage { Paging, Modem, CallerId, Notify, Push, Network, Sources, Sip };

class LiveSettingsHolder;
class Messages;
class LineControl;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(LiveSettingsHolder &holder, LineControl &line, Messages &messages, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // Gets the record (loading it if needed) and shows it, modeless.
    void showSettings();

    // Cancel, Esc and the window's close button: drop the unsaved edits.
    void reject() override;

    // Asked before OK switches ports: true when the line must be freed
    // first, and proceed() is called once it is.
    using PortChangeGuard = std::function<bool(std::function<void()> proceed)>;
    void setPortChangeGuard(PortChangeGuard guard) { portChangeGuard_ = std::move(guard); }

    // Where the Device list comes from, asked at each showing: the serial
    // devices present, unless a test gives others.
    using DeviceSource = std::function<QList<SerialDevice>()>;
    void setDeviceSource(DeviceSource source) { deviceSource_ = std::move(source); }

    // Where the Region list comes from, asked at each showing: the
    // phone-number library's regions, unless a test gives others (none:
    // the countries Qt knows).
    using RegionSource = std::function<QList<Region>()>;
    void setRegionSource(RegionSource source) { regionSource_ = std::move(source); }

    // What the "Send a test push" button's push came to, as it comes.
    void showTestPushResult(const QString &text);
    // An event word's name in the user's language; the word if none.
    static QString eventName(const QString &word);

signals:
    // "Send a test push": to these targets (the box's text), now.
    void testPushRequested(const QString &targets);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Puts widget at the foot of page (a group or a check box); a page
    // with nothing on it gets no tab.
    void addToPage(SettingsPage page, QWidget *widget);
    // Adds the pages that have something on them as tabs, and chains the
    // tab order: order, the page tabs, then each page's controls as added.
    void finishPages(QList<QWidget *> order);
    // Brings up the page that holds widget, and focuses it.
    void focusOn(QWidget *widget);
    void fill();
    void fillDeviceList();
    void fillRegionList(const QString &code);
    void browsePhoneBook();
    QString checkedPushEvents() const;
    void ok();
    QLineEdit *edit(SetupField field) const { return edits_[size_t(field)]; }
    // Whether text may go into the box to make it read after; shows the
    // box's message if not.
    bool admits(QLineEdit *box, const QString &text, const QString &after);
    // The same, for text put in at the cursor or over the selection.
    bool admitsInsert(QLineEdit *box, const QString &text);
    bool admitsPaste(QLineEdit *box, QClipboard::Mode mode);

    LiveSettingsHolder &holder_;
    LineControl &line_;
    Messages &messages_;
    PortChangeGuard portChangeGuard_;
    DeviceSource deviceSource_;
    RegionSource regionSource_;
    QList<Region> regions_;
    bool filling_ = false;

    QTabWidget *tabs_;
    std::array<QWidget *, 8> pages_{};
    std::array<QString, 8> pageTitles_{};

    // In LiveSettings::kBaudRates order.
    std::array<QRadioButton *, 6> baudButtons_{};
    // Ports 1 to 4; element 0 unused so indices read as port numbers.
    std::array<QRadioButton *, 5> portButtons_{};
    QComboBox *transmitList_;
    // The chosen port's device: the entries, then "Other..." for the path
    // typed in the box beside it, which shows the path in any case.
    QComboBox *deviceList_;
    QLineEdit *deviceEdit_;
    QList<DeviceChoice> deviceChoices_;
    bool typingDevice_ = false;  // "Other..." chosen, whatever the path typed
    // In SetupField order.
    std::array<QLineEdit *, kSetupFields.size()> edits_{};
    QCheckBox *poundCheck_, *phoneCheck_;
    QLineEdit *onEventEdit_;
    // The MQTT texts, each with the record's field it edits.
    QList<std::pair<QLineEdit *, QString LiveSettings::*>> mqttEdits_;
    QComboBox *mqttDiscoveryList_;
    QCheckBox *mqttCommandsCheck_;
    // The call sources' texts, likewise.
    QList<std::pair<QLineEdit *, QString LiveSettings::*>> sourceEdits_;
    QCheckBox *skipAnsweredCheck_;
    QLineEdit *mqttPasswordEdit_;
    QCheckBox *showMqttPasswordCheck_;
    QList<std::pair<QLineEdit *, QString LiveSettings::*>> sipEdits_;
    QLineEdit *sipPasswordEdit_;
    QCheckBox *showSipPasswordCheck_;
    QComboBox *sipTransportList_;
    // The cellular page: each box with the record's text it edits, and the
    // lists whose entries carry the store's words as their data.
    QList<std::pair<QLineEdit *, QString LiveSettings::*>> cellularEdits_;
    QList<std::pair<QComboBox *, QString LiveSettings::*>> cellularLists_;
    QLineEdit *simPinEdit_;
    QCheckBox *showSimPinCheck_;
    QLineEdit *initEdit_, *ignoreEdit_, *onlyEdit_, *probeEdit_, *phoneBookEdit_;
    QComboBox *regionList_;
    QPushButton *browseButton_;
    QCheckBox *callerIdCheck_;
    QCheckBox *notifyCheck_, *autostartCheck_, *closeToTrayCheck_;
    // The push targets, their secrets shown as "***" (and the box read-only)
    // until "Show" is ticked; the events pushed.
    QPlainTextEdit *pushEdit_;
    QCheckBox *showPushCheck_;
    QList<std::pair<QString, QCheckBox *>> pushEventChecks_;  // by word, in kEventWords order
    QPushButton *testPushButton_;
    QLabel *testPushResult_;
    QPushButton *okButton_, *cancelButton_;
};

}  // namespace klaxor
