/*
 * Shows one editable settings record as a tabbed, modeless dialog and writes the user's changes
 * back into it. The constructor builds the widgets, puts them on pages, fixes the tab order and
 * connects signals; the handlers edit the record through holder_, and fill() copies the record
 * back into the widgets. Signals sent for the user alone, or the filling_ flag, keep that copying
 * from being taken for an edit. showSettings() reads the device and region lists before fill()
 * uses them, ok() passes the record to setupOk(), and reject() discards it. An event filter on the
 * framed boxes checks incoming text with filterText() before a box takes it.
 */
#include "settingsdialog.h"

#include "core/version.h"

#include "core/event.h"
#include "core/messages.h"
#include "engine/numbers.h"
#include "settings/keys.h"
#include "settings/livesettings.h"
#include "settings/secrets.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace klaxor {

namespace {

// The object names of each box and of the frame around it.
struct BoxNames {
    const char *edit;
    const char *frame;
};

// Hangup leaves the switch for the return at the end, so there is a value on every path without a
// default label, and a compiler can still warn when a new field has no case here.
constexpr BoxNames boxNames(SetupField field) {
    switch (field) {
    case SetupField::Callout: return {"txtcallout", "frcallout"};
    case SetupField::Page: return {"txtpage", "frpage"};
    case SetupField::Grace: return {"txtgrace", "frgrace"};
    case SetupField::Number: return {"txtnumber", "Frame2"};
    case SetupField::Transnum: return {"txtresp", "frtransnum"};
    case SetupField::Hangup: break;
    }
    return {"txtphhangup", "frphone"};
}

// Returns the pointer it was given, with its own type, so a widget is made, named and stored in
// one expression. The name is read as Latin-1.
template <class W>
W *named(W *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The box belongs to parent at first; putting it into a page's layout later moves it under that
// page, so parent only has to own it until then.
QGroupBox *group(QWidget *parent, const char *name, const QString &title) {
    return named(new QGroupBox(title, parent), name);
}

// A text box in a frame of its own, captioned as the messages name it.
QLineEdit *framedEdit(QWidget *parent, SetupField field) {
    const BoxNames names = boxNames(field);
    auto *frame = group(parent, names.frame, fieldCaption(field));
    auto *edit = named(new QLineEdit(frame), names.edit);
    // A line edit holds 32767 characters by default and cuts longer text set on it. The raised
    // limit lets a long stored value show whole, so that the next edit does not write back a
    // shortened one.
    edit->setMaxLength(std::numeric_limits<int>::max());
    (new QVBoxLayout(frame))->addWidget(edit);
    return edit;
}

// Each event's name, as the push events' check boxes show it.
constexpr std::pair<const char16_t *, const char *> kEventNames[] = {
    {u"started", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Klaxor started")},
    {u"stopped", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Klaxor stopped")},
    {u"call", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "First ring of a call")},
    {u"incoming", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Incoming call")},
    {u"page", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Paging out")},
    {u"paged", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Page sent")},
    {u"hung-up", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Hung up")},
    {u"page-failed", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Page attempt failed")},
    {u"gave-up", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Page failed")},
    {u"test", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Modem test")},
    {u"test-failed", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Modem test failed")},
    {u"modem-lost", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Modem lost")},
    {u"modem-back", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Modem back")},
    {u"modem-silent", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Modem silent")},
    {u"not-a-call", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Not a call")},
    {u"caller", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Caller named")},
    {u"not-paged", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Call not paged")},
    {u"skipped", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Call skipped")},
    {u"setup-failed", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Modem set-up failed")},
    {u"callerid-unsupported", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "No caller ID")},
    {u"callmonitor-lost", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Call monitor lost")},
    {u"callmonitor-back", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Call monitor back")},
    {u"ncid-lost", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "NCID server lost")},
    {u"ncid-back", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "NCID server back")},
    {u"answered", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Call answered elsewhere")},
    {u"modem-reset", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Modem reset over USB")},
    {u"modem-power-cycled", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Modem power-cycled")},
    {u"modem-recovery-gave-up", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "Modem recovery gave up")},
    {u"sip-lost", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "SIP line lost")},
    {u"sip-back", QT_TRANSLATE_NOOP("klaxor::SettingsDialog", "SIP line back")},
};
// Holds the two lists to the same length, not to the same words: a word added to kEventWords needs
// its entry above, spelt alike, or eventName() shows the bare word in the dialog.
static_assert(std::size(kEventNames) == kEventWords.size());

// The words of a "pushevents" value, as Push reads them.
QStringList eventWordsOf(const QString &text) {
    // For example "call, ,paged" gives call and paged: the piece holding just a space gets past
    // SkipEmptyParts and is dropped by the trimmed test. Order and duplicates stay, and words
    // unknown to kEventNames are kept too, which checkedPushEvents() relies on.
    QStringList words;
    for (const QString &w : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!w.trimmed().isEmpty()) words.append(w.trimmed());
    return words;
}

}  // namespace

// Searches the table and translates the name found, under the same context the table's entries are
// marked with. A word without an entry comes back unchanged, so a caller always has something to
// show.
QString SettingsDialog::eventName(const QString &word) {
    for (const auto &[w, name] : kEventNames)
        if (word == QStringView(w)) return tr(name);
    return word;
}

// The order of the parts matters. Controls go on their pages first, then finishPages() collects
// them for the tab order, and the connections come last, when the lists of boxes they loop over
// are full and adding entries to a combo box can no longer write to the record. The widgets show
// no stored values until fill() runs.
SettingsDialog::SettingsDialog(LiveSettingsHolder &holder, LineControl &line, Messages &messages, QWidget *parent)
    : QDialog(parent), holder_(holder), line_(line), messages_(messages) {
    setObjectName(QStringLiteral("frmsetup"));
    setWindowTitle(tr("%1 Settings").arg(productTitle()));
    // CustomizeWindowHint switches the default window decorations off, so the title bar gets just
    // what is listed beside it: a title, the system menu and a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Being modeless, the dialog is opened with show(), which returns at once; the outcome arrives
    // later through ok() or reject().
    setModal(false);

    tabs_ = named(new QTabWidget(this), "tabsetup");
    // Every page's tab in sight: the dialog is as wide as they are.
    tabs_->setUsesScrollButtons(false);
    // The entries stand in the order of SettingsPage, whose values index pages_ in addToPage(), so
    // a new page goes in the same place in both. QT_TR_NOOP only marks the titles; tr() translates
    // them in the loop below. The letter after each & is the tab's Alt shortcut and has to differ
    // from the other tabs' letters.
    static const std::pair<const char *, const char *> pageNames[] = {{"tabpaging", QT_TR_NOOP("&Paging")},
                                                                      {"tabmodem", QT_TR_NOOP("&Modem")},
                                                                      {"tabcallerid", QT_TR_NOOP("Caller &ID")},
                                                                      {"tabnotify", QT_TR_NOOP("&Notify")},
                                                                      {"tabpush", QT_TR_NOOP("P&ush")},
                                                                      {"tabnetwork", QT_TR_NOOP("Net&work")},
                                                                      {"tabsources", QT_TR_NOOP("Call &sources")},
                                                                      {"tabsip", QT_TR_NOOP("SIP &line")}};
    static_assert(std::size(pageNames) == std::tuple_size_v<decltype(pages_)>);
    // The pages start as plain children of the dialog. finishPages() later moves those that were
    // given content into the tab widget.
    for (size_t i = 0; i < pages_.size(); ++i) {
        pages_[i] = named(new QWidget(this), pageNames[i].first);
        pageTitles_[i] = tr(pageNames[i].second);
    }

    auto *baudGroup = group(this, "Frame1", tr("&Baud Rate"));
    auto *baudGrid = new QGridLayout(baudGroup);
    static const char *const baudNames[] = {"Baud3", "Baud6", "Baud12", "Baud24", "Baud48", "Baud96"};
    // A button's index is also its index in kBaudRates and the one checkBaud() gets, so names,
    // rates and buttons must stay in step. The grid is three wide: button 4 goes to row 4 / 3 = 1
    // and column 4 % 3 = 1, counted from zero.
    for (int i = 0; i < int(baudButtons_.size()); ++i) {
        baudButtons_[i] =
            named(new QRadioButton(QString::number(LiveSettings::kBaudRates[i]), baudGroup), baudNames[i]);
        baudGrid->addWidget(baudButtons_[i], i / 3, i % 3);
    }

    auto *portGroup = group(this, "Frame6", tr("&Com Port"));
    auto *portGrid = new QGridLayout(portGroup);
    // The index is the port's own number, so slot 0 is skipped here and in the later loops over
    // portButtons_. The grid is two wide: port 3 goes to row (3 - 1) / 2 = 1 and column (3 - 1) %
    // 2 = 0.
    for (int i = 1; i < int(portButtons_.size()); ++i) {
        portButtons_[i] = new QRadioButton(tr("Com%1").arg(i), portGroup);
        portButtons_[i]->setObjectName(QStringLiteral("ComPort%1").arg(i));
        portGrid->addWidget(portButtons_[i], (i - 1) / 2, (i - 1) % 2);
    }

    auto *transmitGroup = group(this, "frtransmit", tr("Transmit..."));
    transmitList_ = named(new QComboBox(transmitGroup), "cmbtransmit");
    // The entries are fixed; getting the record here would load it too early.
    transmitList_->addItems(LiveSettings{}.transmitEntries);
    (new QVBoxLayout(transmitGroup))->addWidget(transmitList_);

    for (const SetupField field : kSetupFields) edits_[size_t(field)] = framedEdit(this, field);
    // The cast holds because framedEdit() creates each box as a child of its group box and lays it
    // out there. Moving a box into another parent would break it.
    auto frameOf = [this](SetupField field) { return static_cast<QGroupBox *>(edit(field)->parentWidget()); };

    poundCheck_ = named(new QCheckBox(tr("Use # Sign"), this), "chkpound");
    phoneCheck_ = named(new QCheckBox(tr("Using Phone"), this), "chkphone");

    okButton_ = named(new QPushButton(tr("OK"), this), "OKButton");
    // Enter in a text box presses the default button, which is why eventFilter() lets Return and
    // Enter through to the box.
    okButton_->setDefault(true);
    cancelButton_ = named(new QPushButton(tr("Cancel"), this), "CancelButton");

    // Measured below with the style and fonts the dialog will show.
    ensurePolished();

    // The first page: the dialog's own controls, in three equal columns.
    auto *grid = new QGridLayout;
    // The baud rates span two of the three columns, which the width calculation further down has
    // to allow for.
    grid->addWidget(baudGroup, 0, 0, 1, 2);
    grid->addWidget(portGroup, 0, 2);
    grid->addWidget(frameOf(SetupField::Callout), 1, 0);
    grid->addWidget(frameOf(SetupField::Page), 1, 1);
    grid->addWidget(frameOf(SetupField::Grace), 1, 2);
    grid->addWidget(frameOf(SetupField::Number), 2, 0);
    grid->addWidget(transmitGroup, 2, 1);
    grid->addWidget(frameOf(SetupField::Transnum), 2, 2);
    // The check boxes stand on the line of the hang-up box beside them,
    // starting where the framed boxes start.
    QGroupBox *hangupFrame = frameOf(SetupField::Hangup);
    // The frame's own margins and those of its layout together give the distance from the frame's
    // edge to the text box in it. The cells of the check boxes use the left and bottom parts of
    // this sum.
    const QMargins frame = hangupFrame->contentsMargins() + hangupFrame->layout()->contentsMargins();
    for (auto [check, c] : {std::pair{poundCheck_, 0}, std::pair{phoneCheck_, 1}}) {
        auto *cell = new QWidget(this);
        auto *stack = new QVBoxLayout(cell);
        // Half the height the text box has over the check box, which brings their middles level:
        // heights of 30 and 20 raise the check box by 5. Where the check box is the taller one the
        // result is negative, and std::max below makes it 0.
        const int lift = (edit(SetupField::Hangup)->sizeHint().height() - check->sizeHint().height()) / 2;
        stack->setContentsMargins(frame.left(), 0, 0, frame.bottom() + std::max(lift, 0));
        stack->addStretch();
        stack->addWidget(check);
        grid->addWidget(cell, 3, c);
    }
    grid->addWidget(hangupFrame, 3, 2);
    auto *pagingWidget = new QWidget(this);
    // Installing the grid also moves the widgets already placed in it from the dialog to
    // pagingWidget, so the whole arrangement can go on the page as one widget.
    pagingWidget->setLayout(grid);
    grid->setContentsMargins(QMargins());  // the page has margins of its own
    addToPage(SettingsPage::Paging, pagingWidget);

    // Equal columns; the spacing is known once the grid sits in a widget.
    int column = 0;
    // The baud group is left out of this list because it spans two columns; it is measured
    // separately below. Each group counts with the larger of its size hint and its minimum size
    // hint, so that neither its box nor its title is cut.
    QList<QGroupBox *> columnGroups{transmitGroup, portGroup};
    for (const SetupField field : kSetupFields) columnGroups.append(frameOf(field));
    for (QGroupBox *g : columnGroups) column = std::max(column, g->sizeHint().expandedTo(g->minimumSizeHint()).width());
    const int baudWidth = baudGroup->sizeHint().expandedTo(baudGroup->minimumSizeHint()).width();
    // Two columns and the gap between them must hold the baud group, so its width less the gap is
    // halved, rounding up. With a width of 205 and a gap of 6, (205 - 6 + 1) / 2 = 100, and 2 *
    // 100 + 6 = 206 is enough; rounding down would give 204, one pixel short.
    column = std::max(column, (baudWidth - grid->horizontalSpacing() + 1) / 2);
    for (int c = 0; c < 3; ++c) grid->setColumnMinimumWidth(c, column);

    // What the first page never had goes on further pages, by topic.
    auto *deviceGroup = group(this, "frdevice", tr("Device"));
    deviceList_ = named(new QComboBox(deviceGroup), "cmbdevice");
    // Long device names must not widen the dialog; the popup shows them whole.
    deviceList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With the policy above, the list's width follows from this number of characters and not from
    // its entries, so it stays the same whatever devices are found.
    deviceList_->setMinimumContentsLength(16);
    deviceList_->setToolTip(tr("The serial devices present, or Other... to type a path"));
    deviceEdit_ = named(new QLineEdit(deviceGroup), "txtdevice");
    deviceEdit_->setToolTip(tr("The chosen port's device file, e.g. /dev/ttyUSB0"));
    auto *deviceLine = new QHBoxLayout(deviceGroup);
    deviceLine->addWidget(deviceList_, 1);
    deviceLine->addWidget(deviceEdit_, 1);
    // Kept as a function and called by fillDeviceList(), so a device plugged in after the dialog
    // was built is listed when the dialog is next asked for.
    deviceSource_ = [] { return presentSerialDevices(); };
    // The static object is made at the first call and not while the dialog is built. That call
    // comes from showSettings() when the dialog goes from hidden to shown, and later calls reuse
    // the object. The names are asked for in the default locale of that moment.
    regionSource_ = [] {
        static NumberMatching numbers;  // the library, once loaded, is kept
        return numbers.regions(QLocale());
    };
    addToPage(SettingsPage::Modem, deviceGroup);

    // The line sent to the modem each time the port opens.
    auto *initGroup = group(this, "frinit", tr("Modem Set-up"));
    initEdit_ = named(new QLineEdit(initGroup), "txtinit");
    initEdit_->setPlaceholderText(QStringLiteral("AT&F E1 V1 Q0 X4 &D2 S0=0"));
    initEdit_->setToolTip(tr("Sent to the modem each time the port opens, e.g. AT&F E1 V1 Q0 X4 &D2 S0=0"));
    (new QVBoxLayout(initGroup))->addWidget(initEdit_);
    addToPage(SettingsPage::Modem, initGroup);

    // How often "AT" asks whether a modem is there at all.
    auto *probeGroup = group(this, "frprobe", tr("Check the Modem Every (Seconds)"));
    probeEdit_ = named(new QLineEdit(probeGroup), "txtprobe");
    // A validator lets unfinished input stand, such as an empty box. The handler therefore reads
    // the text through integerOr(), and fill() looks at an empty box separately.
    probeEdit_->setValidator(new QIntValidator(keys::probe.min, keys::probe.max, probeEdit_));
    probeEdit_->setToolTip(tr("Seconds between the \"AT\"s that check a modem answers, e.g. 600; 0 never checks"));
    (new QVBoxLayout(probeGroup))->addWidget(probeEdit_);
    addToPage(SettingsPage::Modem, probeGroup);

    // Whom to page, by the caller's number.
    callerIdCheck_ = named(new QCheckBox(tr("Caller ID"), this), "chkcallerid");
    addToPage(SettingsPage::CallerId, callerIdCheck_);
    // One validator, owned by the dialog, serves both number boxes. The hyphen comes last in the
    // brackets, so it stands for itself and not for a range. The * after the brackets lets the
    // empty text match as well, so a list can be cleared.
    const auto *numbers = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+*, -]*")), this);
    // Makes a framed number box and puts it on the Caller ID page at once, so the order of the
    // calls is the order on the page. It returns the box so that its member can be set and a
    // placeholder added.
    auto numbersBox = [this, numbers](const char *frameName, const QString &caption, const char *editName,
                                      const QString &tip) {
        auto *frame = group(this, frameName, caption);
        auto *edit = named(new QLineEdit(frame), editName);
        edit->setValidator(numbers);
        edit->setToolTip(tip);
        (new QVBoxLayout(frame))->addWidget(edit);
        addToPage(SettingsPage::CallerId, frame);
        return edit;
    };
    ignoreEdit_ = numbersBox("frignore", tr("Never page for"), "txtignore",
                             tr("Numbers, or their starts with *, never to page for, e.g. 5551234, 0800*"));
    onlyEdit_ = numbersBox("fronly", tr("Page only for"), "txtonly",
                           tr("When set, only these numbers page, e.g. 5551234, 0800*"));
    ignoreEdit_->setPlaceholderText(tr("e.g. 5551234, 0800*"));
    onlyEdit_->setPlaceholderText(tr("Empty: every number pages"));

    // How numbers are read, and names for them.
    auto *numbersGroup = group(this, "frnumbers", tr("Numbers and names"));
    // The horizontal spacing settled for this form is copied by the forms on the later pages, so
    // this one must be finished before them.
    auto *numbersForm = new QFormLayout(numbersGroup);
    // The countries the phone-number library knows, by name in the user's
    // language; filled as the dialog is shown.
    regionList_ = named(new QComboBox(numbersGroup), "cmbregion");
    regionList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    regionList_->setMinimumContentsLength(24);
    regionList_->setToolTip(tr("Your country: numbers then match however they are written (+44 1632 960123 is "
                               "01632 960123)"));
    numbersForm->addRow(tr("&Region"), regionList_);
    phoneBookEdit_ = named(new QLineEdit(numbersGroup), "txtphonebook");
    phoneBookEdit_->setToolTip(tr("A vCard file (.vcf) exported from an address book, or a text file of "
                                  "\"number name\" lines, e.g. /home/jane/contacts.vcf"));
    phoneBookEdit_->setPlaceholderText(tr("e.g. /home/jane/contacts.vcf"));
    browseButton_ = named(new QPushButton(tr("Br&owse..."), numbersGroup), "cmdphonebook");
    auto *phoneBookLine = new QHBoxLayout;
    phoneBookLine->addWidget(phoneBookEdit_, 1);
    phoneBookLine->addWidget(browseButton_);
    // A row of a box and a button: the label names its box itself.
    auto *phoneBookLabel = named(new QLabel(tr("P&hone book"), numbersGroup), "lblphonebook");
    phoneBookLabel->setBuddy(phoneBookEdit_);
    numbersForm->addRow(phoneBookLabel, phoneBookLine);
    // Room between each label and its box, whatever the style gives.
    numbersForm->setHorizontalSpacing(
        std::max(numbersForm->horizontalSpacing(), 2 * style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing)));
    addToPage(SettingsPage::CallerId, numbersGroup);

    auto *notifyGroup = group(this, "frnotify", tr("Notify"));
    onEventEdit_ = named(new QLineEdit(notifyGroup), "txtonevent");
    onEventEdit_->setPlaceholderText(tr("A command run on every event, e.g. notify-send Klaxor"));
    onEventEdit_->setToolTip(tr("A command run on every event, e.g. notify-send Klaxor"));
    auto *notifyLayout = new QVBoxLayout(notifyGroup);
    notifyLayout->addWidget(onEventEdit_);
    notifyCheck_ = named(new QCheckBox(tr("Desktop notifications"), notifyGroup), "chknotify");
    autostartCheck_ = named(new QCheckBox(tr("Start at login"), notifyGroup), "chkautostart");
    auto *desktopLine = new QHBoxLayout;
    desktopLine->addWidget(notifyCheck_);
    desktopLine->addWidget(autostartCheck_);
    desktopLine->addStretch();
    notifyLayout->addLayout(desktopLine);
    addToPage(SettingsPage::Notify, notifyGroup);
    closeToTrayCheck_ =
        named(new QCheckBox(tr("Keep running in the tray when the window is closed"), this), "chkclosetotray");
    addToPage(SettingsPage::Notify, closeToTrayCheck_);

    auto *pushGroup = group(this, "frpush", tr("Push to a phone"));
    pushEdit_ = named(new QPlainTextEdit(pushGroup), "txtpush");
    pushEdit_->setPlaceholderText(tr("One target a line, e.g. ntfys://ntfy.sh/TOPIC or pover://USERKEY@APPTOKEN"));
    pushEdit_->setToolTip(tr("One target a line: ntfy://[TOKEN@]HOST/TOPIC, ntfys://ntfy.sh/TOPIC,\n"
                             "gotify://HOST/APPTOKEN, pover://USERKEY@APPTOKEN, json://HOST/PATH"));
    // Tab moves on to the next control instead of typing a tab character into a target, so the
    // keyboard does not get stuck in this box.
    pushEdit_->setTabChangesFocus(true);
    // A line is one target, so a long one scrolls sideways; wrapped, it would look like two
    // targets.
    pushEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Room for a few targets, not the box's default half a page.
    pushEdit_->setMaximumHeight(qMax(pushEdit_->minimumSizeHint().height(),
                                     pushEdit_->fontMetrics().lineSpacing() * 4 + 2 * pushEdit_->frameWidth() +
                                         int(2 * pushEdit_->document()->documentMargin())));
    showPushCheck_ = named(new QCheckBox(tr("Show"), pushGroup), "chkshowpush");
    showPushCheck_->setToolTip(tr("Show the tokens and keys, to edit them"));
    testPushButton_ = named(new QPushButton(tr("Send a test push"), pushGroup), "cmdtestpush");
    testPushButton_->setToolTip(tr("Pushes a test to the targets above now, as they are typed"));
    // The events pushed, each by its name; the words are the store's.
    auto *eventsBox = named(new QWidget(pushGroup), "frpushevents");
    auto *eventsGrid = new QGridLayout(eventsBox);
    eventsGrid->setContentsMargins(QMargins());
    // Rows of check boxes close together: the page stays within a small screen.
    eventsGrid->setVerticalSpacing(2);
    // Down the columns: the long names (the lines' and the modem's recovery)
    // come late in the list and share the last column, so the page stays
    // within 800 logical pixels in every language.
    const int eventRows = int(kEventWords.size() + 2) / 3;
    // Thirty words give (30 + 2) / 3 = 10 rows, the count rounded up so that three columns always
    // suffice. Word 23 then goes to row 23 % 10 = 3 of column 23 / 10 = 2, counted from zero.
    for (size_t i = 0; i < kEventWords.size(); ++i) {
        const QString word = kEventWords[i].toString();
        auto *check = new QCheckBox(eventName(word), eventsBox);
        check->setObjectName(QStringLiteral("chkpush-") + word);
        check->setToolTip(word);
        eventsGrid->addWidget(check, int(i) % eventRows, int(i) / eventRows);
        // The stored word is kept beside its check box because the label is translated and cannot
        // be turned back into it. fill() and checkedPushEvents() work on these pairs.
        pushEventChecks_.append({word, check});
    }
    testPushResult_ = named(new QLabel(pushGroup), "lbltestpush");
    testPushResult_->setWordWrap(true);
    testPushResult_->hide();  // until there is something to say
    auto *pushLayout = new QVBoxLayout(pushGroup);
    // Show and the test beside the targets, not in a row of their own: the
    // rows go to the events' boxes, which must fit 500 logical pixels.
    auto *pushLine = new QHBoxLayout;
    pushLine->addWidget(pushEdit_, 1);
    auto *pushControls = new QVBoxLayout;
    pushControls->addWidget(showPushCheck_);
    pushControls->addWidget(testPushButton_);
    pushControls->addStretch(1);
    pushLine->addLayout(pushControls);
    pushLayout->addLayout(pushLine);
    pushLayout->addWidget(testPushResult_);
    auto *eventsLabel = named(new QLabel(tr("Pushed for:"), pushGroup), "lblpushevents");
    pushLayout->addWidget(eventsLabel);
    pushLayout->addWidget(eventsBox);
    addToPage(SettingsPage::Push, pushGroup);
    auto *mqttGroup = group(this, "frmqtt", tr("MQTT"));
    auto *mqttForm = new QFormLayout(mqttGroup);
    mqttForm->setHorizontalSpacing(numbersForm->horizontalSpacing());
    // Ties a new box to a text member of the record by a pointer to that member. The pair in
    // mqttEdits_ is what the connecting loop and fill() go through, so a further plain text
    // setting needs just one more call. The box is returned for its placeholder.
    const auto mqttEdit = [&](const char *name, const QString &label, const QString &tip,
                              QString LiveSettings::*field) {
        auto *edit = named(new QLineEdit(mqttGroup), name);
        edit->setToolTip(tip);
        mqttForm->addRow(label, edit);
        mqttEdits_.append({edit, field});
        return edit;
    };
    mqttEdit("txtmqtt", tr("Broker"), tr("mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; empty for no MQTT"),
             &LiveSettings::mqtt)
        ->setPlaceholderText(tr("e.g. mqtt://homeassistant.local; empty: no MQTT"));
    mqttEdit("txtmqttca", tr("CA file"),
             tr("The CA certificate to check an mqtts:// broker against; empty for the "
                "system's"),
             &LiveSettings::mqttCa)
        ->setPlaceholderText(tr("Empty: the system's certificates"));
    mqttEdit("txtmqttuser", tr("User"), tr("The broker's user name; empty for none"), &LiveSettings::mqttUser)
        ->setPlaceholderText(tr("Empty: none"));
    // A secret as push's tokens: "***" until Show is ticked.
    mqttPasswordEdit_ = named(new QLineEdit(mqttGroup), "txtmqttpassword");
    // This box stays out of mqttEdits_, whose boxes show and store their text as it is. What it
    // shows may be the masked text, so it has a handler and a part of fill() to itself.
    mqttPasswordEdit_->setToolTip(tr("The broker's password"));
    mqttPasswordEdit_->setPlaceholderText(tr("Empty: none"));
    showMqttPasswordCheck_ = named(new QCheckBox(tr("Show"), mqttGroup), "chkshowmqttpassword");
    showMqttPasswordCheck_->setToolTip(tr("Show the password, to edit it"));
    auto *passwordLine = new QHBoxLayout;
    passwordLine->addWidget(mqttPasswordEdit_, 1);
    passwordLine->addWidget(showMqttPasswordCheck_);
    mqttForm->addRow(tr("Password"), passwordLine);
    mqttEdit("txtmqttprefix", tr("Discovery prefix"), tr("Home Assistant's discovery prefix, e.g. homeassistant"),
             &LiveSettings::mqttPrefix)
        ->setPlaceholderText(keys::mqttprefix.defaultValue());
    mqttEdit("txtmqttname", tr("Line name"), tr("This line's name on the broker; empty for the host name"),
             &LiveSettings::mqttName)
        ->setPlaceholderText(tr("Empty: the host name"));
    mqttDiscoveryList_ = named(new QComboBox(mqttGroup), "cbomqttdiscovery");
    // These words are both shown and stored: the handler saves currentText(), and fill() looks the
    // entry up by its text. Translating them would break both directions. The first entry is the
    // one shown for a stored word that is not in the list.
    for (const char *form : {"device", "components", "off"}) mqttDiscoveryList_->addItem(QLatin1String(form));
    mqttDiscoveryList_->setToolTip(tr("How Home Assistant discovers the line: device, components (before 2024.12) "
                                      "or off"));
    mqttForm->addRow(tr("Discovery"), mqttDiscoveryList_);
    mqttCommandsCheck_ =
        named(new QCheckBox(tr("Take Suspend, Enable and Test from MQTT"), mqttGroup), "chkmqttcommands");
    mqttCommandsCheck_->setToolTip(tr("Commands from the broker; use with credentials or TLS"));
    mqttForm->addRow(mqttCommandsCheck_);
    addToPage(SettingsPage::Network, mqttGroup);

    auto *sipGroup = group(this, "frsip", tr("SIP line"));
    auto *sipForm = new QFormLayout(sipGroup);
    sipForm->setHorizontalSpacing(numbersForm->horizontalSpacing());
    // Works as mqttEdit does, with its pairs in sipEdits_, but returns nothing. The page address
    // needs a placeholder and is therefore put together by hand further down.
    const auto sipEdit = [&](const char *name, const QString &label, const QString &tip, QString LiveSettings::*field) {
        auto *edit = named(new QLineEdit(sipGroup), name);
        edit->setToolTip(tip);
        sipForm->addRow(label, edit);
        sipEdits_.append({edit, field});
    };
    sipEdit("txtsip", tr("Address"), tr("The account's address, e.g. sip:klaxor@pbx.example; empty for no SIP line"),
            &LiveSettings::sip);
    sipEdit("txtsipuser", tr("User"), tr("The authentication user, if not the address's, e.g. 4711"),
            &LiveSettings::sipUser);
    // A secret as MQTT's password: "***" until Show is ticked.
    sipPasswordEdit_ = named(new QLineEdit(sipGroup), "txtsippassword");
    sipPasswordEdit_->setToolTip(tr("The account's password"));
    showSipPasswordCheck_ = named(new QCheckBox(tr("Show"), sipGroup), "chkshowsippassword");
    showSipPasswordCheck_->setToolTip(tr("Show the password, to edit it"));
    auto *sipPasswordLine = new QHBoxLayout;
    sipPasswordLine->addWidget(sipPasswordEdit_, 1);
    sipPasswordLine->addWidget(showSipPasswordCheck_);
    sipForm->addRow(tr("Password"), sipPasswordLine);
    sipEdit("txtsipregistrar", tr("Registrar"),
            tr("Where the account registers, e.g. sip:pbx.example; empty to take calls directly from the peers"),
            &LiveSettings::sipRegistrar);
    sipTransportList_ = named(new QComboBox(sipGroup), "cbosiptransport");
    // Shown and stored as they stand, like the discovery words. fill() searches with the stored
    // text in lower case, so entries added here must be in lower case too.
    for (const char *transport : {"udp", "tcp", "tls"}) sipTransportList_->addItem(QLatin1String(transport));
    sipTransportList_->setToolTip(tr("How SIP reaches the registrar: udp, tcp or tls"));
    sipForm->addRow(tr("Transport"), sipTransportList_);
    sipEdit("txtsipport", tr("Local port"), tr("The port Klaxor takes calls on, e.g. 5062; 5060 by default"),
            &LiveSettings::sipPort);
    sipEdit("txtsippeers", tr("Peers"),
            tr("With no registrar: the addresses whose calls count, comma-separated, e.g. 192.168.178.1, pbx.lan"),
            &LiveSettings::sipPeers);
    sipEdit("txtsipdecline", tr("Decline after (seconds)"),
            tr("Seconds after which a ringing call is declined, so that voicemail takes it, e.g. 20; 0 for never"),
            &LiveSettings::sipDecline);
    sipEdit("txtsipkeepalive", tr("Keep-alive (seconds)"),
            tr("Seconds between keep-alives to the registrar, e.g. 60; 25 by default"), &LiveSettings::sipKeepAlive);
    sipEdit(
        "txtsipca", tr("CA file"),
        tr("The CA certificate to check a TLS registrar against, e.g. /etc/ssl/certs/pbx.pem; empty for the system's"),
        &LiveSettings::sipCa);
    // Where a page over SIP dials; the line pages go out on is chosen beside the others.
    auto *sipDialEdit = named(new QLineEdit(sipGroup), "txtsipdial");
    sipDialEdit->setToolTip(
        tr("Where a page over SIP dials, e.g. sip:{number}@pbx.example; empty for the number at the registrar"));
    // Joining the list by hand gives this box the same connection and the same filling as those
    // made by sipEdit.
    sipEdits_.append({sipDialEdit, &LiveSettings::sipDial});
    sipDialEdit->setPlaceholderText(tr("Empty: the number at the registrar"));
    sipForm->addRow(tr("Page address"), sipDialEdit);
    addToPage(SettingsPage::Sip, sipGroup);
    // A page of its own, with no frame: the page's name says what it holds,
    // and the dialog stays within small screens.
    auto *sourcesGroup = named(new QWidget(this), "frsources");
    auto *sourcesForm = new QFormLayout(sourcesGroup);
    // The page's layout already leaves a margin, and without a frame there is nothing else to keep
    // clear of.
    sourcesForm->setContentsMargins(0, 0, 0, 0);
    sourcesForm->setHorizontalSpacing(numbersForm->horizontalSpacing());
    // The same pattern as for MQTT and SIP, with the pairs in sourceEdits_.
    const auto sourceEdit = [&](const char *name, const QString &label, const QString &tip,
                                QString LiveSettings::*field) {
        auto *edit = named(new QLineEdit(sourcesGroup), name);
        edit->setToolTip(tip);
        sourcesForm->addRow(label, edit);
        sourceEdits_.append({edit, field});
    };
    sourceEdit("txtcallmonitor", tr("FRITZ!Box"),
               tr("The box's call monitor, e.g. fritz.box or 192.168.178.1:1012; switch it on by dialling #96*5*; "
                  "empty for none"),
               &LiveSettings::callMonitor);
    sourceEdit("txtcallmonitornumbers", tr("Watched numbers"),
               tr("The box's called numbers to watch, e.g. 0301234567, 0301234568; empty for all"),
               &LiveSettings::callMonitorNumbers);
    sourceEdit("txtncid", tr("NCID server"),
               tr("An NCID server to read, e.g. ncid.lan or 192.168.1.5:3333; empty for none"), &LiveSettings::ncid);
    sourceEdit("txtncidlines", tr("NCID lines"),
               tr("The NCID lines to take calls from, e.g. POTS, SIP0; empty for all"), &LiveSettings::ncidLines);
    sourceEdit("txtncidserver", tr("Serve NCID on"),
               tr("Klaxor's calls for NCID clients, e.g. 3333 (this computer only) or 0.0.0.0:3333; empty for off"),
               &LiveSettings::ncidServer);
    skipAnsweredCheck_ =
        named(new QCheckBox(tr("No page when a phone answers elsewhere"), sourcesGroup), "chkskipanswered");
    skipAnsweredCheck_->setToolTip(tr("A call the box says a phone took is not paged"));
    sourcesForm->addRow(skipAnsweredCheck_);
    sourceEdit("txtansweredignore", tr("Extensions not counted"),
               tr("The box's extensions whose answer does not count, e.g. 40-44 (its answering machines), 5"),
               &LiveSettings::answeredIgnore);
    addToPage(SettingsPage::Sources, sourcesGroup);

    // A SIM on the modem's port, text pages, and the lines pages go out on.
    auto *cellularGroup = group(this, "frcellular", tr("Cellular modem"));
    auto *cellularForm = new QFormLayout(cellularGroup);
    cellularForm->setHorizontalSpacing(numbersForm->horizontalSpacing());
    // Here the shown text is translated, and the word to store travels with the entry as its data:
    // the handler reads currentData() and fill() searches with findData(). The first entry is what
    // an unknown stored word shows as, so the order of the entries carries meaning. Parent and
    // form are parameters because the page lines on the Notify page use this helper as well.
    const auto cellularList = [&](QWidget *parent, QFormLayout *form, const char *name, const QString &label,
                                  const QString &tip, QString LiveSettings::*field,
                                  std::initializer_list<std::pair<const char *, QString>> entries) {
        auto *list = named(new QComboBox(parent), name);
        for (const auto &[word, text] : entries) list->addItem(text, QLatin1String(word));
        list->setToolTip(tip);
        form->addRow(label, list);
        cellularLists_.append({list, field});
    };
    cellularList(cellularGroup, cellularForm, "cbocellular", tr("Cellular"),
                 tr("Whether the modem is a cellular one (a USB LTE stick, a GSM module): found out when it is set "
                    "up, or said here"),
                 &LiveSettings::cellular, {{"auto", tr("Find out")}, {"1", tr("Yes")}, {"0", tr("No")}});
    // A secret as the passwords: "***" until Show is ticked.
    simPinEdit_ = named(new QLineEdit(cellularGroup), "txtsimpin");
    // Left out of cellularEdits_ for the same reason as the passwords: its text may be the mask,
    // which must not be stored.
    simPinEdit_->setToolTip(tr("The SIM's PIN if it asks for one, e.g. 1234; a wrong one is given once, never again"));
    simPinEdit_->setPlaceholderText(tr("Empty: none"));
    showSimPinCheck_ = named(new QCheckBox(tr("Show"), cellularGroup), "chkshowsimpin");
    showSimPinCheck_->setToolTip(tr("Show the PIN, to edit it"));
    auto *simPinLine = new QHBoxLayout;
    simPinLine->addWidget(simPinEdit_, 1);
    simPinLine->addWidget(showSimPinCheck_);
    cellularForm->addRow(tr("SIM PIN"), simPinLine);
    addToPage(SettingsPage::Modem, cellularGroup);

    auto *smsGroup = group(this, "frsms", tr("Text pages (SMS)"));
    auto *smsForm = new QFormLayout(smsGroup);
    smsForm->setHorizontalSpacing(numbersForm->horizontalSpacing());
    // Pairs go into cellularEdits_, which the loops below connect and fill. The widgets themselves
    // sit on the Notify page; the list says how they are handled, not where they are.
    const auto smsEdit = [&](const char *name, const QString &label, const QString &tip, QString LiveSettings::*field) {
        auto *edit = named(new QLineEdit(smsGroup), name);
        edit->setToolTip(tip);
        smsForm->addRow(label, edit);
        cellularEdits_.append({edit, field});
        return edit;
    };
    smsEdit("txtsmsnumber", tr("SMS number"),
            tr("The mobile number text pages go to, e.g. +447700900123; empty for the pager number"),
            &LiveSettings::smsNumber)
        ->setPlaceholderText(tr("Empty: the pager number"));
    smsEdit("txtsmstemplate", tr("Text"),
            tr("What a text page says, e.g. Call from {caller} {name} at {time}; {message} is the page's "
               "message; empty for Klaxor's own"),
            &LiveSettings::smsTemplate)
        ->setPlaceholderText(tr("Empty: Klaxor: call from {caller} {name} at {time} (page {message})"));
    smsEdit("txtsmsparts", tr("Most parts per page"),
            tr("The most messages one text page may take, e.g. 3 (1 to 10); a longer text is cut"),
            &LiveSettings::smsParts)
        ->setPlaceholderText(keys::smsparts.defaultValue());
    addToPage(SettingsPage::Notify, smsGroup);

    auto *linesGroup = group(this, "frpagelines", tr("Page lines"));
    auto *linesForm = new QFormLayout(linesGroup);
    linesForm->setHorizontalSpacing(numbersForm->horizontalSpacing());
    cellularList(linesGroup, linesForm, "cbopageline", tr("Page on"), tr("The line pages go out on"),
                 &LiveSettings::pageLine,
                 {{"modem", tr("Modem")}, {"sip", tr("SIP line")}, {"sms", tr("Text message (SMS)")}});
    cellularList(
        linesGroup, linesForm, "cbofallbackline", tr("Fallback"),
        tr("The line that takes a page when the first has failed its last attempt"), &LiveSettings::fallbackLine,
        {{"", tr("None")}, {"modem", tr("Modem")}, {"sip", tr("SIP line")}, {"sms", tr("Text message (SMS)")}});
    addToPage(SettingsPage::Notify, linesGroup);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);

    auto *top = new QVBoxLayout(this);
    // The stretch gives the tabs any height gained when the dialog is resized, and the row of
    // buttons keeps its own.
    top->addWidget(tabs_, 1);
    top->addLayout(buttons);
    setSizeGripEnabled(true);

    // The original controls keep the tab order the dialog has always had;
    // the page tabs follow, then each further page's controls as added.
    QList<QWidget *> order{okButton_,
                           cancelButton_,
                           baudButtons_[0],
                           baudButtons_[1],
                           baudButtons_[2],
                           baudButtons_[3],
                           baudButtons_[4],
                           baudButtons_[5],
                           portButtons_[2],
                           portButtons_[3],
                           portButtons_[4],
                           portButtons_[1],
                           edit(SetupField::Callout),
                           edit(SetupField::Page),
                           edit(SetupField::Grace),
                           transmitList_,
                           edit(SetupField::Number),
                           poundCheck_,
                           edit(SetupField::Transnum),
                           phoneCheck_,
                           edit(SetupField::Hangup)};
    // Controls have to be on their pages by now, because finishPages() finds those of the further
    // pages by searching the pages. One added later would not be placed in the order.
    finishPages(order);

    // Exclusive groups would take one tab stop each; the record keeps the
    // options exclusive instead, and the buttons only show it.
    for (int i = 0; i < int(baudButtons_.size()); ++i) {
        baudButtons_[i]->setAutoExclusive(false);
        // clicked comes from the user and not from setChecked(), so fill() does not lead back
        // here. With auto-exclusion off a click switches just this one button, and would even
        // switch off the one already chosen; the fill() after the edit sets the whole row from the
        // record again.
        connect(baudButtons_[i], &QAbstractButton::clicked, this, [this, i] {
            holder_.edit([&](LiveSettings &l) { l.checkBaud(i); });
            fill();
        });
    }
    for (int i = 1; i < int(portButtons_.size()); ++i) {
        portButtons_[i]->setAutoExclusive(false);
        connect(portButtons_[i], &QAbstractButton::clicked, this, [this, i] {
            holder_.edit([&](LiveSettings &l) { l.checkPort(i); });
            typingDevice_ = false;  // the port's own device, listed or not
            fill();
        });
    }
    // By the user only, mouse or keys: filling the list changes nothing.
    connect(deviceList_, &QComboBox::activated, this, [this](int index) {
        // The list has one entry more than deviceChoices_, the one for typing a path. With three
        // devices, indexes 0 to 2 are devices and 3 is that entry. Choosing it leaves the record
        // alone; the fill() below then merely opens the device box for typing.
        typingDevice_ = index >= deviceChoices_.size();
        if (!typingDevice_) holder_.edit([&](LiveSettings &l) { l.setDevice(deviceChoices_[index].path); });
        fill();
    });
    // textEdited is sent for the user's typing and not for setText(), so filling the box does not
    // write to the record. There is no fill() here, so the list beside the box does not jump while
    // a path is half typed.
    connect(deviceEdit_, &QLineEdit::textEdited, this,
            [this](const QString &t) { holder_.edit([&](LiveSettings &l) { l.setDevice(t); }); });
    connect(poundCheck_, &QAbstractButton::clicked, this, [this](bool on) {
        holder_.edit([&](LiveSettings &l) { l.setPound(on ? 1 : 0); });
        fill();
    });
    connect(phoneCheck_, &QAbstractButton::clicked, this, [this](bool on) {
        holder_.edit([&](LiveSettings &l) { l.setPhone(on ? 1 : 0); });
        fill();
    });
    // These switches are numbers in the record, written as 1 or 0. fill() reads anything other
    // than 0 as on.
    connect(callerIdCheck_, &QAbstractButton::clicked, this,
            [this](bool on) { holder_.edit([&](LiveSettings &l) { l.callerId = on ? 1 : 0; }); });
    connect(notifyCheck_, &QAbstractButton::clicked, this,
            [this](bool on) { holder_.edit([&](LiveSettings &l) { l.notify = on ? 1 : 0; }); });
    connect(autostartCheck_, &QAbstractButton::clicked, this,
            [this](bool on) { holder_.edit([&](LiveSettings &l) { l.autostart = on ? 1 : 0; }); });
    connect(closeToTrayCheck_, &QAbstractButton::clicked, this,
            [this](bool on) { holder_.edit([&](LiveSettings &l) { l.closeToTray = on ? 1 : 0; }); });
    connect(initEdit_, &QLineEdit::textEdited, this,
            [this](const QString &t) { holder_.edit([&](LiveSettings &l) { l.modemInit = t; }); });
    // Stores the number while it is being typed and does not call fill(), so the box keeps exactly
    // what the user has in it.
    connect(probeEdit_, &QLineEdit::textEdited, this,
            [this](const QString &t) { holder_.edit([&](LiveSettings &l) { l.probe = keys::probe.integerOr(t); }); });
    connect(ignoreEdit_, &QLineEdit::textEdited, this,
            [this](const QString &t) { holder_.edit([&](LiveSettings &l) { l.ignoreNumbers = t; }); });
    connect(onlyEdit_, &QLineEdit::textEdited, this,
            [this](const QString &t) { holder_.edit([&](LiveSettings &l) { l.onlyNumbers = t; }); });
    // activated is sent for the user's choice and not when fillRegionList() moves the index or
    // adds entries. The stored value is the entry's code, which is empty for the language setting.
    connect(regionList_, &QComboBox::activated, this, [this](int index) {
        holder_.edit([&](LiveSettings &l) { l.region = regionList_->itemData(index).toString(); });
    });
    connect(browseButton_, &QPushButton::clicked, this, &SettingsDialog::browsePhoneBook);
    connect(phoneBookEdit_, &QLineEdit::textEdited, this,
            [this](const QString &t) { holder_.edit([&](LiveSettings &l) { l.phoneBook = t; }); });
    // This signal also comes when the index is set by the program, so filling_ has to tell the
    // user's choice from the one fill() makes.
    connect(transmitList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_) holder_.edit([&](LiveSettings &l) { l.selectTransmit(index); });
    });
    for (const SetupField field : kSetupFields) {
        // The filter sees an event before the box does, so text can be refused before it is in.
        // textEdited below then reports just what was let in.
        edit(field)->installEventFilter(this);
        connect(edit(field), &QLineEdit::textEdited, this,
                [this, field](const QString &t) { holder_.edit([&](LiveSettings &l) { fieldText(l, field) = t; }); });
    }

    connect(onEventEdit_, &QLineEdit::textEdited, this,
            [this](const QString &t) { holder_.edit([&](LiveSettings &l) { l.onEvent = t; }); });
    // A plain text box has no signal for the user's edits alone; textChanged also comes from
    // setPlainText(). filling_ is what stops fill() from writing its own text back.
    connect(pushEdit_, &QPlainTextEdit::textChanged, this, [this] {
        // Only what is typed while shown: the masked text is never the value.
        if (!filling_ && showPushCheck_->isChecked())
            holder_.edit([&](LiveSettings &l) { l.push = pushEdit_->toPlainText(); });
    });
    // Swaps the masked text for the real one or back, and makes the box writable or read-only with
    // it. toggled also follows setChecked(), which is why showSettings() blocks it.
    connect(showPushCheck_, &QAbstractButton::toggled, this, [this] { fill(); });
    // The record holds the events as one text, so each click builds the whole text anew from the
    // check boxes.
    for (const auto &[word, check] : std::as_const(pushEventChecks_))
        connect(check, &QAbstractButton::clicked, this,
                [this] { holder_.edit([&](LiveSettings &l) { l.pushEvents = checkedPushEvents(); }); });
    // The targets come from the record and not from the box, which may be showing the masked text.
    // The waiting text is set before the signal goes out, so a handler that reports its result at
    // once is not overwritten by it.
    connect(testPushButton_, &QPushButton::clicked, this, [this] {
        showTestPushResult(tr("Sending..."));
        emit testPushRequested(holder_.get().push);
    });
    // Copying field into f gives each handler its own member pointer, and a name bound by the loop
    // could not be captured directly before C++20. as_const keeps the loop from detaching the
    // list.
    for (const auto &[edit, field] : std::as_const(mqttEdits_))
        connect(edit, &QLineEdit::textEdited, this,
                [this, f = field](const QString &t) { holder_.edit([&](LiveSettings &l) { l.*f = t; }); });
    for (const auto &[edit, field] : std::as_const(sourceEdits_))
        connect(edit, &QLineEdit::textEdited, this,
                [this, f = field](const QString &t) { holder_.edit([&](LiveSettings &l) { l.*f = t; }); });
    connect(skipAnsweredCheck_, &QAbstractButton::clicked, this,
            [this](bool on) { holder_.edit([&](LiveSettings &l) { l.skipAnswered = on ? 1 : 0; }); });
    // The record takes the text just while Show is ticked. Otherwise the box holds the masked
    // text, and storing that would replace the password.
    connect(mqttPasswordEdit_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (showMqttPasswordCheck_->isChecked()) holder_.edit([&](LiveSettings &l) { l.mqttPassword = t; });
    });
    connect(showMqttPasswordCheck_, &QAbstractButton::toggled, this, [this] { fill(); });
    connect(mqttDiscoveryList_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) holder_.edit([&](LiveSettings &l) { l.mqttDiscovery = mqttDiscoveryList_->currentText(); });
    });
    connect(mqttCommandsCheck_, &QAbstractButton::clicked, this,
            [this](bool on) { holder_.edit([&](LiveSettings &l) { l.mqttCommands = on ? 1 : 0; }); });
    for (const auto &[edit, field] : std::as_const(sipEdits_))
        connect(edit, &QLineEdit::textEdited, this,
                [this, f = field](const QString &t) { holder_.edit([&](LiveSettings &l) { l.*f = t; }); });
    connect(sipPasswordEdit_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (showSipPasswordCheck_->isChecked()) holder_.edit([&](LiveSettings &l) { l.sipPassword = t; });
    });
    connect(showSipPasswordCheck_, &QAbstractButton::toggled, this, [this] { fill(); });
    connect(sipTransportList_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) holder_.edit([&](LiveSettings &l) { l.sipTransport = sipTransportList_->currentText(); });
    });

    for (const auto &[edit, field] : std::as_const(cellularEdits_))
        connect(edit, &QLineEdit::textEdited, this,
                [this, f = field](const QString &t) { holder_.edit([&](LiveSettings &l) { l.*f = t; }); });
    // Connected after the entries are in: adding the first entry to an empty list moves its index
    // from -1 to 0, and a handler already in place would have written that entry to the record.
    for (const auto &[list, field] : std::as_const(cellularLists_))
        connect(list, &QComboBox::currentIndexChanged, this, [this, list = list, f = field] {
            if (!filling_) holder_.edit([&](LiveSettings &l) { l.*f = list->currentData().toString(); });
        });
    connect(simPinEdit_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (showSimPinCheck_->isChecked()) holder_.edit([&](LiveSettings &l) { l.simPin = t; });
    });
    connect(showSimPinCheck_, &QAbstractButton::toggled, this, [this] { fill(); });

    connect(okButton_, &QPushButton::clicked, this, &SettingsDialog::ok);
    connect(cancelButton_, &QPushButton::clicked, this, &SettingsDialog::reject);
}

SettingsDialog::~SettingsDialog() = default;

// A page gets its layout with its first widget, so a page without a layout is one with nothing on
// it, which is how finishPages() recognises it. Widgets stack in the order of the calls. The cast
// is good as long as no other kind of layout is given to a page.
void SettingsDialog::addToPage(SettingsPage page, QWidget *widget) {
    QWidget *p = pages_[size_t(page)];
    auto *layout = static_cast<QVBoxLayout *>(p->layout());
    if (!layout) layout = new QVBoxLayout(p);
    layout->addWidget(widget);
}

// Runs once, after the last addToPage(). The order passed in holds the controls that come first;
// the tab bar and the controls of the further pages are appended to this copy, and the result is
// then set as one chain.
void SettingsDialog::finishPages(QList<QWidget *> order) {
    // Pages with nothing on them stay out of the dialog.
    for (size_t i = 0; i < pages_.size(); ++i) {
        auto *layout = static_cast<QVBoxLayout *>(pages_[i]->layout());
        if (!layout) {
            // An unused page is still a child of the dialog and would otherwise appear on top of
            // the other widgets when the dialog is shown.
            pages_[i]->hide();
            continue;
        }
        // Takes up the spare height below the last widget, so a short page keeps its controls at
        // the top.
        layout->addStretch(1);
        tabs_->addTab(pages_[i], pageTitles_[i]);
    }
    order.append(tabs_);  // its tab bar
    // Starts at 1 because the first page's controls are in the caller's list already. Taken are
    // widgets that Tab can reach, that do not pass their focus on to another and that belong to
    // this window, which leaves out the popups of combo boxes. The contains test keeps a widget
    // from entering the chain twice.
    for (size_t i = 1; i < pages_.size(); ++i)
        for (QWidget *w : pages_[i]->findChildren<QWidget *>())
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->window() == this && !order.contains(w))
                order.append(w);
    // Each call places one widget after the one before it: for a, b, c it sets b after a, then c
    // after b. Going from front to back makes the pairs join into a single chain.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// The page comes to the front first, because a widget on a hidden page cannot take the focus at
// once. A widget that is on no page leaves the current tab as it is.
void SettingsDialog::focusOn(QWidget *widget) {
    for (QWidget *page : pages_)
        if (page->isAncestorOf(widget)) tabs_->setCurrentWidget(page);
    widget->setFocus(Qt::OtherFocusReason);
}

// Makes the widgets show the record. Between setting and clearing filling_, handlers whose signals
// also follow changes by the program do nothing. An early return in between would leave the flag
// set, and edits in the push box and several of the lists would then no longer be stored.
void SettingsDialog::fill() {
    const LiveSettings &live = holder_.get();
    filling_ = true;
    for (int i = 0; i < int(baudButtons_.size()); ++i) baudButtons_[i]->setChecked(live.baudChecked[i]);
    for (int i = 1; i < int(portButtons_.size()); ++i) portButtons_[i]->setChecked(live.portChecked[i]);
    poundCheck_->setChecked(live.pound != 0);
    phoneCheck_->setChecked(live.phone != 0);
    callerIdCheck_->setChecked(live.callerId != 0);
    notifyCheck_->setChecked(live.notify != 0);
    autostartCheck_->setChecked(live.autostart != 0);
    closeToTrayCheck_->setChecked(live.closeToTray != 0);
    if (initEdit_->text() != live.modemInit) initEdit_->setText(live.modemInit);
    // A box being typed in keeps what it shows while it means the same.
    if (keys::probe.integerOr(probeEdit_->text()) != live.probe || probeEdit_->text().isEmpty())
        probeEdit_->setText(QString::number(live.probe));
    if (ignoreEdit_->text() != live.ignoreNumbers) ignoreEdit_->setText(live.ignoreNumbers);
    if (onlyEdit_->text() != live.onlyNumbers) onlyEdit_->setText(live.onlyNumbers);
    // Passes the stored code to be selected, and builds the entries first if showSettings() has
    // just emptied the list.
    fillRegionList(live.region);
    if (phoneBookEdit_->text() != live.phoneBook) phoneBookEdit_->setText(live.phoneBook);
    if (transmitList_->currentIndex() != live.transmitIndex) transmitList_->setCurrentIndex(live.transmitIndex);
    // The device belongs to the chosen port. When the port number is below 1 or beyond the list of
    // devices there is no device to set, so the list and the box are both disabled.
    const bool hasPort = live.port >= 1 && live.port < int(live.devices.size());
    // While the user is typing a path, -1 is forced even if the text happens to match a listed
    // device; otherwise the box would turn read-only in the middle of the typing.
    const int choice = typingDevice_ ? -1 : deviceChoiceIndex(deviceChoices_, live.device());
    // A negative choice selects the entry after the devices, the one for typing a path: with two
    // devices listed that is index 2. The box below is then writable, and for a listed device it
    // is read-only.
    deviceList_->setCurrentIndex(choice < 0 ? int(deviceChoices_.size()) : choice);
    deviceList_->setEnabled(hasPort);
    deviceEdit_->setEnabled(hasPort);
    deviceEdit_->setReadOnly(choice >= 0);
    if (deviceEdit_->text() != live.device()) deviceEdit_->setText(live.device());
    // Only changed texts are set, so a click elsewhere keeps the cursor and undo.
    for (const SetupField field : kSetupFields)
        if (edit(field)->text() != fieldText(live, field)) edit(field)->setText(fieldText(live, field));
    if (onEventEdit_->text() != live.onEvent) onEventEdit_->setText(live.onEvent);
    const bool showPush = showPushCheck_->isChecked();
    // The masked form is made afresh from the stored value each time, and the box is read-only
    // while it shows it.
    const QString push = showPush ? live.push : secrets::shown(u"push", live.push);
    if (pushEdit_->toPlainText() != push) pushEdit_->setPlainText(push);
    pushEdit_->setReadOnly(!showPush);
    const QStringList pushed = eventWordsOf(live.pushEvents);
    // setChecked() does not send clicked, so ticking the boxes here does not write the events back
    // to the record.
    for (const auto &[word, check] : std::as_const(pushEventChecks_)) check->setChecked(pushed.contains(word));
    for (const auto &[edit, field] : std::as_const(mqttEdits_))
        if (edit->text() != live.*field) edit->setText(live.*field);
    for (const auto &[edit, field] : std::as_const(sourceEdits_))
        if (edit->text() != live.*field) edit->setText(live.*field);
    skipAnsweredCheck_->setChecked(live.skipAnswered != 0);
    const bool showPassword = showMqttPasswordCheck_->isChecked();
    const QString password = showPassword ? live.mqttPassword : secrets::shown(u"mqttpassword", live.mqttPassword);
    if (mqttPasswordEdit_->text() != password) mqttPasswordEdit_->setText(password);
    mqttPasswordEdit_->setReadOnly(!showPassword);
    // findText() gives -1 for a word the list does not have, and qMax turns that into the first
    // entry. The stored word stays as it was, since the handler ignores changes made while
    // filling_ is set.
    mqttDiscoveryList_->setCurrentIndex(qMax(0, mqttDiscoveryList_->findText(live.mqttDiscovery)));
    mqttCommandsCheck_->setChecked(live.mqttCommands != 0);
    for (const auto &[edit, field] : std::as_const(sipEdits_))
        if (edit->text() != live.*field) edit->setText(live.*field);
    const bool showSipPassword = showSipPasswordCheck_->isChecked();
    const QString sipPassword = showSipPassword ? live.sipPassword : secrets::shown(u"sippassword", live.sipPassword);
    if (sipPasswordEdit_->text() != sipPassword) sipPasswordEdit_->setText(sipPassword);
    sipPasswordEdit_->setReadOnly(!showSipPassword);
    // Stored text such as " TLS" still selects tls, because it is trimmed and put in lower case
    // for the search. The record itself is not rewritten.
    sipTransportList_->setCurrentIndex(qMax(0, sipTransportList_->findText(live.sipTransport.trimmed().toLower())));
    for (const auto &[edit, field] : std::as_const(cellularEdits_))
        if (edit->text() != live.*field) edit->setText(live.*field);
    // A word the list does not know shows as its first entry, which is how it is read.
    for (const auto &[list, field] : std::as_const(cellularLists_))
        list->setCurrentIndex(qMax(0, list->findData((live.*field).trimmed().toLower())));
    const bool showSimPin = showSimPinCheck_->isChecked();
    const QString simPin = showSimPin ? live.simPin : secrets::shown(u"simpin", live.simPin);
    if (simPinEdit_->text() != simPin) simPinEdit_->setText(simPin);
    simPinEdit_->setReadOnly(!showSimPin);
    filling_ = false;
}

// With call and paged ticked and "paged,foo,call" stored, the result is "call,paged,foo": first
// the ticked words in the order of the check boxes, then the stored words that have no box. A
// known word whose box is not ticked drops out, and with nothing ticked and no such extra words
// the text is empty.
QString SettingsDialog::checkedPushEvents() const {
    // In the list's order; a word the list does not have stays as it was.
    QStringList words;
    for (const auto &[word, check] : pushEventChecks_)
        if (check->isChecked()) words.append(word);
    for (const QString &w : eventWordsOf(holder_.get().pushEvents))
        if (std::find(kEventWords.begin(), kEventWords.end(), QStringView(w)) == kEventWords.end()) words.append(w);
    return words.join(QLatin1Char(','));
}

// Builds the entries when the list is empty and otherwise just moves the selection, so the fill()
// after each click stays cheap. showSettings() empties the list when the dialog comes up, which
// makes the next call use the new regions_.
void SettingsDialog::fillRegionList(const QString &code) {
    if (regionList_->count() == 0) {
        // The data of this entry is an empty code, so a record without a region selects it.
        regionList_->addItem(tr("As the language setting"), QString());
        QList<Region> regions = regions_;
        if (regions.isEmpty()) {
            // No phone-number library: the countries Qt knows, in English.
            for (int t = 1; t <= int(QLocale::LastTerritory); ++t) {
                const QString two = QLocale::territoryToCode(QLocale::Territory(t));
                // Just two-letter codes are countries. Wider areas such as the world or Europe
                // have three-digit codes in Qt and are left out this way.
                if (two.size() == 2) regions.append({two, QLocale::territoryToString(QLocale::Territory(t))});
            }
            // Sorted by name in the order of the user's locale. This applies to the countries from
            // Qt alone; a list that comes from the source is shown in the order it has.
            std::sort(regions.begin(), regions.end(),
                      [](const Region &a, const Region &b) { return a.name.localeAwareCompare(b.name) < 0; });
        }
        for (const Region &r : std::as_const(regions))
            regionList_->addItem(QStringLiteral("%1 (%2)").arg(r.name, r.code), r.code);
    }
    // An entry added for an unlisted code is found by the search the next time, so it is added
    // once until the list is emptied again.
    int at = regionList_->findData(code);
    if (at < 0) {
        regionList_->addItem(code, code);  // a code the list lacks, kept as stored
        at = regionList_->count() - 1;
    }
    regionList_->setCurrentIndex(at);
}

void SettingsDialog::browsePhoneBook() {
    // Opened window-modal, answered later: no loop of its own.
    const QFileInfo now(phoneBookEdit_->text().trimmed());
    // Opens in the folder of the file named in the box if that file exists, and in the home folder
    // otherwise.
    auto *chooser = new QFileDialog(this, tr("Phone book"), now.exists() ? now.absolutePath() : QDir::homePath(),
                                    tr("Phone books (*.vcf *.txt);;All files (*)"));
    chooser->setObjectName(QStringLiteral("dlgphonebook"));
    // The chooser outlives this method, so it deletes itself when it closes.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    if (now.exists()) chooser->selectFile(now.absoluteFilePath());
    // Sent when a file was chosen; cancelling leaves the record alone. The path goes into the
    // record first and reaches the box through fill(), because setting the box's text alone would
    // not send textEdited and would store nothing.
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString &path) {
        holder_.edit([&](LiveSettings &l) { l.phoneBook = path; });
        fill();
    });
    chooser->open();
}

// An empty text hides the label, so it takes no room in the page. showSettings() uses that to
// clear the result of an earlier test.
void SettingsDialog::showTestPushResult(const QString &text) {
    testPushResult_->setText(text);
    testPushResult_->setVisible(!text.isEmpty());
}

// Reads the devices again and rebuilds the list. An entry's index is its index in deviceChoices_,
// with the entry for typing a path after the last, and the activated handler counts on that.
// Clearing loses the selection, so fill() has to follow. Without a source the list holds just that
// last entry.
void SettingsDialog::fillDeviceList() {
    deviceChoices_ = deviceChoices(deviceSource_ ? deviceSource_() : QList<SerialDevice>());
    deviceList_->clear();
    for (const DeviceChoice &choice : deviceChoices_) {
        deviceList_->addItem(choice.label, choice.path);
        // The closed list may be too narrow for a long name, so each entry carries its whole label
        // as a tooltip as well.
        deviceList_->setItemData(deviceList_->count() - 1, choice.label, Qt::ToolTipRole);
    }
    deviceList_->addItem(texts::otherDevice());
    // Widens the popup to its longest entry, although the closed list keeps its fixed width.
    deviceList_->view()->setMinimumWidth(deviceList_->view()->sizeHintForColumn(0));
}

// Serves both a dialog that is hidden and one already open. If it is open, the page, the focus,
// the revealed secrets and a path being typed stay as they are; the device list is read again and
// the window is brought to the front. Coming up from hidden, it starts over on the first page.
void SettingsDialog::showSettings() {
    const bool shown = isVisible();
    if (!shown) {
        typingDevice_ = false;
        // Each showing starts with the secrets hidden.
        const QSignalBlocker quiet(showPushCheck_);
        // Without the blockers, each change of a Show box would run fill() here, while the device
        // and region lists are still those of the last showing. The one fill() further down puts
        // the masked texts in place.
        showPushCheck_->setChecked(false);
        const QSignalBlocker quietToo(showMqttPasswordCheck_);
        showMqttPasswordCheck_->setChecked(false);
        const QSignalBlocker quietSip(showSipPasswordCheck_);
        showSipPasswordCheck_->setChecked(false);
        const QSignalBlocker quietPin(showSimPinCheck_);
        showSimPinCheck_->setChecked(false);
    }
    fillDeviceList();
    if (!shown) {
        // The regions are stored and the list emptied before fill(), because fillRegionList()
        // builds its entries from regions_ when it finds the list empty.
        regions_ = regionSource_ ? regionSource_() : QList<Region>();
        regionList_->clear();
        showTestPushResult({});
    }
    fill();
    show();
    if (!shown) {
        tabs_->setCurrentIndex(0);
        okButton_->setFocus(Qt::OtherFocusReason);
    }
    raise();
    activateWindow();
}

// One press of OK can run this twice. If the port is to change and the guard returns true, the
// dialog is disabled and waits; the guard's callback enables it and calls ok() again, which
// repeats the checks from the start. On success the dialog closes, and otherwise it stays open
// with a message, and the record stays in place for correction.
void SettingsDialog::ok() {
    const LiveSettings &live = holder_.get();
    // An empty box is refused before anything happens to the line.
    const bool complete = std::none_of(kSetupFields.begin(), kSetupFields.end(),
                                       [&](SetupField field) { return fieldText(live, field).trimmed().isEmpty(); });
    // portChangeGuard_ may be unset, and then there is no waiting. Returning true means that the
    // callback will come later; it must not have run by then, because the dialog is disabled after
    // the guard returns and would stay so. Returning false lets the saving go on at once. With an
    // empty box the guard is not asked, and setupOk() gives the verdict.
    if (complete && portChanges(live, line_) && portChangeGuard_ && portChangeGuard_([this] {
            setEnabled(true);
            ok();
        })) {
        setEnabled(false);  // until the old line is free
        return;
    }
    const OkOutcome outcome = setupOk(holder_, line_);
    if (outcome.result == OkOutcome::Saved) {
        // Calls the base class, since reject() would discard the record a second time and report
        // the dialog as cancelled. A message that comes with a successful save is shown after the
        // dialog has closed.
        QDialog::accept();  // the record is already saved and discarded
        if (!outcome.message.text.isEmpty()) messages_.show(outcome.message);
        return;
    }
    // Handed over together with the message, so the focus can go to the box at fault, on whichever
    // page it is. It stays empty when no box is to blame.
    std::function<void()> closed;
    if (outcome.field)
        if (QLineEdit *empty = edit(*outcome.field)) closed = [this, empty] { focusOn(empty); };
    if (outcome.result == OkOutcome::InitRefused) closed = [this] { focusOn(initEdit_); };
    messages_.show(outcome.message, closed);
}

// Cancel, Escape and the window's close button all end here. Edits go into the record as they are
// made, so discarding it is what undoes them; the widgets catch up at the next fill().
void SettingsDialog::reject() {
    holder_.discard();
    QDialog::reject();
}

// text is what would come in, and after is the box's whole content with it in place; the rule of
// the field gets both. A refusal is shown here, so callers merely have to stop the event. A box
// that belongs to no setup field is let through.
bool SettingsDialog::admits(QLineEdit *box, const QString &text, const QString &after) {
    for (const SetupField field : kSetupFields) {
        if (edit(field) != box) continue;
        if (const std::optional<Message> refused = filterText(field, text, after)) {
            messages_.show(*refused);
            return false;
        }
    }
    return true;
}

// Works out the result on a copy and leaves the box alone. With 5551 in the box and the first two
// digits selected, inserting 9 is judged as 951; with nothing selected and the cursor at the end,
// as 55519.
bool SettingsDialog::admitsInsert(QLineEdit *box, const QString &text) {
    QString after = box->text();
    if (box->hasSelectedText())
        after.replace(box->selectionStart(), box->selectedText().size(), text);
    else
        after.insert(box->cursorPosition(), text);
    return admits(box, text, after);
}

// An empty clipboard, or one without text, offers nothing to judge, so it passes and the box
// handles the paste itself.
bool SettingsDialog::admitsPaste(QLineEdit *box, QClipboard::Mode mode) {
    const QString text = QGuiApplication::clipboard()->text(mode);
    return text.isEmpty() || admitsInsert(box, text);
}

// Returning true keeps the event from the box and false lets the box have it, hence the negated
// answers below. Just the boxes in edits_ are checked; events of other objects go to the base
// class.
bool SettingsDialog::eventFilter(QObject *watched, QEvent *event) {
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (!box || std::find(edits_.begin(), edits_.end(), box) == edits_.end())
        return QDialog::eventFilter(watched, event);
    // Text reaches a box by keys, pastes, an input method and drops; all of
    // it passes the same rule, and refused text is thrown away whole.
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The paste shortcut is tested before the modifiers, because the Ctrl test below would let
        // it through unchecked. What is judged is the clipboard's text, not the key's.
        if (key->matches(QKeySequence::Paste)) return !admitsPaste(box, QClipboard::Clipboard);
        // Shortcuts are no characters; the box does what it does with them.
        const Qt::KeyboardModifiers mods = key->modifiers();
        // Ctrl and Alt held together still count as typing, because some platforms report AltGr
        // that way, and AltGr types characters such as @ on many keyboards.
        if ((mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier)) return false;
        // Keys such as the arrows and Home carry no text and cannot add any.
        if (key->text().isEmpty()) return false;
        switch (key->key()) {
        // These keys carry a control character as their text, so the test for empty text does not
        // catch them and they are named one by one. Judged as input, they could be refused, and
        // Enter, Escape or Tab would stop working in the box.
        case Qt::Key_Return:
        case Qt::Key_Enter:   // presses OK
        case Qt::Key_Escape:  // presses Cancel
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:  // edits, but types no character
            return false;
        default: break;
        }
        return !admitsInsert(box, key->text());
    }
    case QEvent::InputMethod: {
        auto *input = static_cast<QInputMethodEvent *>(event);
        // Text still being composed passes without a check, since it is not yet part of the
        // content; the committed text is what gets judged.
        if (input->commitString().isEmpty() || admitsInsert(box, input->commitString())) return false;
        // Ends the composition without its text.
        QInputMethodEvent cleared;
        // This event comes through the same filter, but its commit string is empty, so it passes
        // the test above and reaches the box.
        QCoreApplication::sendEvent(box, &cleared);
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString text = drop->mimeData()->text();
        if (text.isEmpty()) return false;
        // text() returns a copy, so the insertion does not touch the box. Text goes in where the
        // mouse is and not at the cursor: 99 dropped after the second digit of 5551 is judged as
        // 559951.
        const QString after = box->text().insert(box->cursorPositionAt(drop->position().toPoint()), text);
        if (admits(box, text, after)) return false;
        // Tells the source of the drag that its text was not taken.
        drop->ignore();
        QDragLeaveEvent leave;  // takes the drop caret away
        QCoreApplication::sendEvent(box, &leave);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // The middle button pastes the selection where the system has one.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection()) return false;
        return !admitsPaste(box, QClipboard::Selection);
    }
    case QEvent::ContextMenu: {
        // The box's own menu, with its Paste through the rule.
        QMenu *menu = box->createStandardContextMenu();
        // The Paste entry is recognised by its connection to the box's paste() and not by its
        // label, which is translated. Where disconnect() succeeds, the box's own paste is cut off
        // and the checked one takes its place; the other entries have no such connection and keep
        // working as before.
        for (QAction *action : menu->actions())
            // However this Qt made the connection, by name or by pointer.
            if (disconnect(action, SIGNAL(triggered()), box, SLOT(paste())) ||
                disconnect(action, &QAction::triggered, box, &QLineEdit::paste))
                connect(action, &QAction::triggered, this, [this, box] {
                    if (admitsPaste(box, QClipboard::Clipboard)) box->paste();
                });
        // popup() returns at once, so the menu has to delete itself when it closes. Returning true
        // stops the box from opening a second menu of its own.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    default: return false;
    }
}

}  // namespace klaxor
