// The settings dialog through its real widgets: controls, tab order, typed
// keys, the record's rules, OK against real ports, and closing.
#include "support/rig.h"
#include "support/widgets.h"

#include "core/translations.h"

#include "settings/autostart.h"
#include "settings/modemsetup.h"
#include "settings/setupactions.h"
#include "ui/settingsdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>

#include <QFileDialog>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

using namespace klaxor;
using namespace klaxor::test;

namespace {

// The stored keys that snapshot() compares. The devices behind the ports and later keys such as
// "init" are not in the list, so a test that cares about those checks them itself, through
// portDevice() or contains().
const QStringList kKeys{"baudrate", "comm",  "callout", "pagesecs", "grace",  "number",
                        "method",   "pound", "phone",   "transnum", "hangup", "switch"};

// One "key=value" entry per key, in the fixed order of kKeys, so two snapshots taken around an
// action are equal only if none of these values changed. The key in the entry lets a failed
// comparison name the setting that differs.
QStringList snapshot(const SettingsStore &store) {
    QStringList values;
    for (const QString &k : kKeys) values.append(k + '=' + store.read(k));
    return values;
}

// What happens to the files of a folder: for one name, each write to the
// file in place ("written") and each file renamed onto it ("replaced").
class FolderWatch {
public:
    // Non-blocking, because events() reads until the queue is empty: a blocking descriptor would
    // hang the test on that last read. The descriptor is not passed on to programs the test might
    // start.
    explicit FolderWatch(const QString &folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // The watch is on the folder and not on the file. A rename puts another inode under the
        // name, and a watch on the old file would not see the new one arrive. A file written under
        // a temporary name is reported too, under that name, and events() leaves it out.
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MODIFY | IN_MOVED_TO);
    }
    // Closing the descriptor also removes its watch and drops the events still queued.
    ~FolderWatch() { ::close(fd_); }
    // The object owns its descriptor; a copy would close the same one a second time.
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // Takes the queued events off the descriptor and returns those for the given name, oldest
    // first. Reading consumes them, so a second call reports only what happened since the first.
    // The object must exist before the action it is to observe.
    QStringList events(const QString &name) const {
        QStringList out;
        // The raw bytes are read as inotify_event records below, so the buffer needs that type's
        // alignment.
        alignas(inotify_event) char buffer[4096];
        // One read can return several records. It gives -1 once nothing is queued, which ends the
        // loop.
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                // The records lie one after another and vary in length, so each is found from the
                // byte offset and not by an array index.
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                // An event about the folder itself carries no name and has a len of 0; the name
                // must not be read then.
                if (e->len && QFile::decodeName(e->name) == name)
                    out.append(e->mask & IN_MOVED_TO ? "replaced" : "written");
                // len counts the name's padding as well as its characters. With a 16-byte header
                // and a name padded to 16 bytes, the next record starts 32 bytes on.
                at += ssize_t(sizeof(inotify_event)) + e->len;
            }
        return out;
    }

private:
    // The inotify descriptor, owned here and closed by the destructor.
    int fd_;
};

// COM1 is the simulated modem, COM2 a second one, COM3 and COM4 missing.
struct Setup {
    // Port 1 keeps the device the rig gave it. Ports 3 and 4 name files in the rig's own folder
    // that no test here creates, so opening them fails whatever serial hardware the machine has.
    Setup() {
        rig.writeDefaults();
        rig.store.setPortDevice(2, second.slavePath());
        rig.store.setPortDevice(3, rig.dir.filePath("absent3"));
        rig.store.setPortDevice(4, rig.dir.filePath("absent4"));
    }
    // Builds a new dialog and destroys the one before it, so widget pointers taken from an earlier
    // dialog are dead after this. A test that wants the same dialog shown again calls
    // dlg->showSettings() instead and may keep its pointers.
    void show() {
        dlg = std::make_unique<SettingsDialog>(rig.live, rig.wiring.modem, rig.messages);
        dlg->showSettings();
    }
    // Null if the dialog has no line edit of that name; controls() checks the number boxes for it
    // before they are used.
    QLineEdit *box(const QString &name) const { return dlg->findChild<QLineEdit *>(name); }
    QComboBox *devices() const { return child<QComboBox>(dlg.get(), "cmbdevice"); }
    // "Other...", the last entry, chosen from the keyboard, and path typed
    // over the box's text.
    void typeDevice(const QString &path) {
        // The End key selects the last entry as a user would, which makes the path box writable.
        // The box still holds the path shown before, so it has to be emptied before the new path
        // is typed.
        devices()->setFocus();
        QTest::keyClick(devices(), Qt::Key_End);
        clear(box("txtdevice"));
        QTest::keyClicks(box("txtdevice"), path);
    }
    // Empties a box by Backspace keys, so the deletion passes the key filter and reaches the
    // record as typing does. The cursor goes to the end first, and the number of presses is taken
    // from the text before the first one shortens it.
    void clear(QLineEdit *edit) {
        edit->setFocus();
        edit->end(false);
        for (qsizetype n = edit->text().size(); n > 0; --n) QTest::keyClick(edit, Qt::Key_Backspace);
    }

    // The order of the members matters: the second modem is built on the rig's clock, and
    // destruction runs backwards, so the dialog goes first, while the rig's record, port and
    // messages that it was given still exist.
    Rig rig;
    sim::SimModem second{rig.clock};
    std::unique_ptr<SettingsDialog> dlg;
};

}  // namespace

// Qt Test runs each private slot as a test, once per row if a slot of the same name with "_data"
// supplies rows. The tests build a Setup of their own, so stored settings, ports and messages do
// not carry over. What belongs to the whole process, such as the translations or an environment
// variable, is put back by scope guards in the tests that change it.
class TstSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    void controls();
    void showsTheLoadedRecord();
    void tabOrder_data();
    void tabOrder();
    void fitsSmallScreens_data();
    void fitsSmallScreens();
    void keyFilter_data();
    void keyFilter();
    void shortcuts();
    void otherRoutes_data();
    void otherRoutes();
    void poundPhoneExclusion();
    void optionsAndList();
    void editsReachTheCountdown();
    void okSamePort();
    void notifyCommand();
    void pushTargetsMasked();
    void passwordMasked_data();
    void passwordMasked();
    void sipLineSaved();
    void pageLineSaved_data();
    void pageLineSaved();
    void cellularKeysSaved_data();
    void cellularKeysSaved();
    void okOtherPort();
    void deviceList();
    void okNewDevice();
    void okMissingPort_data();
    void okMissingPort();
    void labelsStandApartFromTheirBoxes_data();
    void labelsStandApartFromTheirBoxes();
    // The same three languages, with rows that need only the language column.
    void acceleratorsOwnTheirPage_data() { labelsStandApartFromTheirBoxes_data(); }
    void acceleratorsOwnTheirPage();
    void okRateRefused();
    void okStoreCannotBeSaved_data();
    void okStoreCannotBeSaved();
    void okEmptyBox_data();
    void okEmptyBox();
    void modemSetUp();
    void whomToPage();
    void desktopOptions();
    void closing_data();
    void closing();
};

// Checks the dialog as first shown on the default settings: window flags, frame titles, the
// options ticked, the boxes' texts, and the room each control gets. Showing is what loads the
// record, so the check before show() has to come first.
void TstSettingsDialog::controls() {
    Setup s;
    QVERIFY(!s.rig.live.loaded());  // made, not shown: the record is not loaded yet
    s.show();
    SettingsDialog &d = *s.dlg;
    QCOMPARE(d.windowTitle(), QString("Klaxor! 1.5 Settings"));
    QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(!d.isModal());
    QVERIFY(d.isWindow() && !d.parent());

    // Object name and title of each frame. The "&" stays in the title as Qt returns it, marking
    // the letter that works with Alt.
    const QList<std::pair<QString, QString>> groups{{"Frame1", "&Baud Rate"},
                                                    {"Frame6", "&Com Port"},
                                                    {"frdevice", "Device"},
                                                    {"frtransmit", "Transmit..."},
                                                    {"frcallout", "Call Out Delay(Secs.)"},
                                                    {"frpage", "Page Secs."},
                                                    {"frgrace", "Grace Period(Mins.)"},
                                                    {"Frame2", "Number"},
                                                    {"frtransnum", "Transmit Number"},
                                                    {"frphone", "Phone Hangup Secs."},
                                                    {"frnotify", "Notify"}};
    for (const auto &[name, title] : groups) {
        auto *g = d.findChild<QGroupBox *>(name);
        QVERIFY2(g, qPrintable(name));
        QCOMPARE(g->title(), title);
    }
    // The two lists run in parallel: baudNames[i] is the button labelled rates[i]. Index 2,
    // "Baud12", is 1200, the default rate.
    const QStringList baudNames{"Baud3", "Baud6", "Baud12", "Baud24", "Baud48", "Baud96"};
    const QStringList rates{"300", "600", "1200", "2400", "4800", "9600"};
    for (int i = 0; i < 6; ++i) {
        auto *b = d.findChild<QRadioButton *>(baudNames[i]);
        // The direct parent counts, not just any ancestor: Qt's auto-exclusive radio buttons
        // exclude others under the same parent, so a rate button placed in the wrong frame could
        // switch off a port.
        QVERIFY(b && b->parent() == child<QGroupBox>(&d, "Frame1"));
        QCOMPARE(b->text(), rates[i]);
        QCOMPARE(b->isChecked(), i == 2);
    }
    for (int i = 1; i <= 4; ++i) {
        auto *p = d.findChild<QRadioButton *>(QString("ComPort%1").arg(i));
        QVERIFY(p && p->parent() == child<QGroupBox>(&d, "Frame6") &&
                p == child<QRadioButton>(&d, QString("ComPort%1").arg(i)));
        QCOMPARE(p->text(), QString("Com%1").arg(i));
        QCOMPARE(p->isChecked(), i == 1);
    }
    auto *list = d.findChild<QComboBox *>("cmbtransmit");
    QVERIFY(list);
    QCOMPARE(list->count(), 4);
    // The four texts joined check wording and order in one comparison.
    QCOMPARE(list->itemText(0) + list->itemText(1) + list->itemText(2) + list->itemText(3),
             QString("CounterTimeNumberCaller"));
    QCOMPARE(list->currentText(), QString("Counter"));

    const QList<std::pair<QString, QString>> texts{{"txtcallout", "210"}, {"txtpage", "10"}, {"txtgrace", "10"},
                                                   {"txtnumber", "0"},    {"txtresp", "0"},  {"txtphhangup", "5"}};
    for (const auto &[name, text] : texts) {
        QLineEdit *e = s.box(name);
        QVERIFY2(e, qPrintable(name));
        QCOMPARE(e->text(), text);
        // A QLineEdit stops at 32767 characters unless told otherwise, so this holds only if the
        // dialog raises the limit for each of these boxes.
        QCOMPARE(e->maxLength(), std::numeric_limits<int>::max());
    }
    auto *pound = d.findChild<QCheckBox *>("chkpound");
    auto *phone = d.findChild<QCheckBox *>("chkphone");
    QVERIFY(pound && phone);
    QCOMPARE(pound->text(), QString("Use # Sign"));
    QCOMPARE(phone->text(), QString("Using Phone"));
    QVERIFY(pound->isChecked() && !phone->isChecked());
    auto *ok = d.findChild<QPushButton *>("OKButton");
    auto *cancel = d.findChild<QPushButton *>("CancelButton");
    QVERIFY(ok && cancel);
    QCOMPARE(ok->text(), QString("OK"));
    QCOMPARE(cancel->text(), QString("Cancel"));
    // As the default button, OK is what Enter in a text box presses; closing() relies on this.
    QVERIFY(ok->isDefault());

    // Nothing clipped: every control gets at least the room it asks for.
    for (QWidget *w : d.findChildren<QWidget *>()) {
        // Controls on pages not in front are hidden and skipped, so this covers the first page and
        // the buttons; fitsSmallScreens() goes through the other pages. Unnamed widgets are
        // skipped as well, among them parts that Qt makes for itself.
        if (!w->isVisibleTo(&d) || w->objectName().isEmpty()) continue;
        QVERIFY2(w->width() >= w->minimumSizeHint().width() && w->height() >= w->minimumSizeHint().height(),
                 qPrintable(w->objectName()));
    }
}

// Two screens in three languages, six rows. 1600x1000 at scale 2 leaves 800x500 logical pixels,
// and 1280x720 less a panel of 40 leaves 1280x680.
void TstSettingsDialog::fitsSmallScreens_data() {
    QTest::addColumn<QSize>("room");  // logical pixels
    QTest::addColumn<QString>("language");
    // German's labels are the longest: the push events' boxes in three columns.
    for (const char *language : {"en", "de", "fr"}) {
        QTest::addRow("1600x1000 at scale 2, %s", language) << QSize(800, 500) << QString(language);
        QTest::addRow("1280x720 less a 40 px panel, %s", language) << QSize(1280, 680) << QString(language);
    }
}

void TstSettingsDialog::fitsSmallScreens() {
    QFETCH(QSize, room);
    QFETCH(QString, language);
    // The language must be in place before the dialog is built, so that its labels are made and
    // measured in it.
    installTranslations(QLocale(language), KLAXOR_TRANSLATIONS_DIR);
    // Puts English back even if a check fails and returns early, or later tests would compare
    // their English texts with another language. It is declared before the Setup, so it runs after
    // the dialog is gone.
    const auto back = qScopeGuard(
        [] { installTranslations(QLocale(QLocale::English, QLocale::UnitedStates), KLAXOR_TRANSLATIONS_DIR); });
    // A window manager's frame: borders and a title bar.
    const QSize frame(2 * 6, 6 + 34);
    Setup s;
    s.show();
    SettingsDialog &d = *s.dlg;
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // boundedTo() takes the smaller width and the smaller height, so the result equals the framed
    // size only if both fit. A dialog 790 wide is 802 with its 12 of borders; against a room of
    // 800 it comes back as 800 and the check fails.
    QVERIFY2((d.size() + frame).boundedTo(room) == d.size() + frame,
             qPrintable(QString("%1x%2").arg(d.width()).arg(d.height())));
    // Resizable, every page's controls at the size it opens at.
    QVERIFY(d.minimumSize() != d.maximumSize());
    auto *tabs = child<QTabWidget>(&d, "tabsetup");
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        // Lets the page just brought up be laid out before its controls are measured.
        QCoreApplication::processEvents();
        for (QWidget *w : tabs->widget(page)->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(&d) || w->objectName().isEmpty()) continue;
            QVERIFY2(w->width() >= w->minimumSizeHint().width() && w->height() >= w->minimumSizeHint().height(),
                     qPrintable(w->objectName()));
            // The control's rectangle in the dialog's own coordinates: one that has its full size
            // but reaches past the dialog's edge fails here.
            QVERIFY2(d.rect().contains(QRect(w->mapTo(&d, QPoint()), w->size())), qPrintable(w->objectName()));
        }
    }
    // These two lie outside the tabs, so the loop over the pages does not reach them.
    for (const char *name : {"OKButton", "CancelButton"}) {
        auto *button = child<QPushButton>(&d, name);
        QVERIFY(d.rect().contains(QRect(button->mapTo(&d, QPoint()), button->size())));
    }
    // On this screen, all of it in view.
    QVERIFY(d.screen()->availableGeometry().contains(d.geometry()));
}

// Showing the dialog must use the record as it stands in memory. The store holds 210 as the
// call-out delay, so a reload at either showing would put 210 in the box in place of 77.
void TstSettingsDialog::showsTheLoadedRecord() {
    Setup s;
    // The engine read it first; an unsaved value must survive the showing.
    s.rig.live.edit([&](LiveSettings &l) { l.callOut = "77"; });
    // setPhone(1) also takes the # sign off in the record, which is why the two boxes are checked
    // as a pair below.
    s.rig.live.edit([&](LiveSettings &l) { l.setPhone(1); });
    s.show();
    QCOMPARE(child<QLineEdit>(s.dlg.get(), "txtcallout")->text(), QString("77"));
    QVERIFY(child<QCheckBox>(s.dlg.get(), "chkphone")->isChecked() &&
            !child<QCheckBox>(s.dlg.get(), "chkpound")->isChecked());
    s.dlg->showSettings();  // again while open: still the same record
    QCOMPARE(child<QLineEdit>(s.dlg.get(), "txtcallout")->text(), QString("77"));
}

// Each row pins a page's Tab order by object name, as it follows OK and Cancel.
// "qt_tabwidget_tabbar" is the name Qt gives the tab bar. The bar comes last on the first page and
// first on the others, and on the first page ComPort1 comes after the other three ports.
void TstSettingsDialog::tabOrder_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("stops");  // after OK and Cancel
    // The MQTT boxes give theirs as placeholders, not all with an example.
    QTest::addColumn<bool>("examples");
    QTest::newRow("Paging") << 0 << "&Paging"
                            << QStringList{"Baud3",      "Baud6",    "Baud12",   "Baud24",      "Baud48",
                                           "Baud96",     "ComPort2", "ComPort3", "ComPort4",    "ComPort1",
                                           "txtcallout", "txtpage",  "txtgrace", "cmbtransmit", "txtnumber",
                                           "chkpound",   "txtresp",  "chkphone", "txtphhangup", "qt_tabwidget_tabbar"}
                            << true;
    QTest::newRow("Modem") << 1 << "&Modem"
                           << QStringList{"qt_tabwidget_tabbar", "cmbdevice", "txtdevice",    "txtinit", "txtprobe",
                                          "cbocellular",         "txtsimpin", "chkshowsimpin"}
                           << true;
    QTest::newRow("Caller ID") << 2 << "Caller &ID"
                               << QStringList{"qt_tabwidget_tabbar", "chkcallerid",  "txtignore",   "txtonly",
                                              "cmbregion",           "txtphonebook", "cmdphonebook"}
                               << true;
    QTest::newRow("Notify") << 3 << "&Notify"
                            << QStringList{"qt_tabwidget_tabbar", "txtonevent",     "chknotify",      "chkautostart",
                                           "chkclosetotray",      "txtsmsnumber",   "txtsmstemplate", "txtsmsparts",
                                           "cbopageline",         "cbofallbackline"}
                            << true;
    // The event boxes come from kEventWords, so a word added there extends the expected order, and
    // the dialog must have a "chkpush-" box for it in the same place.
    QStringList push{"qt_tabwidget_tabbar", "txtpush", "chkshowpush", "cmdtestpush"};
    for (const QStringView word : kEventWords) push.append("chkpush-" + word.toString());
    QTest::newRow("Push") << 4 << "P&ush" << push << true;
    QTest::newRow("Network") << 5 << "Net&work"
                             << QStringList{"qt_tabwidget_tabbar", "txtmqtt",         "txtmqttca",
                                            "txtmqttuser",         "txtmqttpassword", "chkshowmqttpassword",
                                            "txtmqttprefix",       "txtmqttname",     "cbomqttdiscovery",
                                            "chkmqttcommands"}
                             << false;
    QTest::newRow("Call sources") << 6 << "Call &sources" << QStringList{"qt_tabwidget_tabbar",   "txtcallmonitor",
                                                                         "txtcallmonitornumbers", "txtncid",
                                                                         "txtncidlines",          "txtncidserver",
                                                                         "chkskipanswered",       "txtansweredignore"}
                                  << true;
    QTest::newRow("SIP line")
        << 7 << "SIP &line"
        << QStringList{"qt_tabwidget_tabbar", "txtsip",          "txtsipuser", "txtsippassword", "chkshowsippassword",
                       "txtsipregistrar",     "cbosiptransport", "txtsipport", "txtsippeers",    "txtsipdecline",
                       "txtsipkeepalive",     "txtsipca",        "txtsipdial"}
        << true;
}

// Checks a page's order twice, by Qt's focus chain and by real Tab presses, then its tooltips and
// Alt letters, and last that a new showing starts over on the first page.
void TstSettingsDialog::tabOrder() {
    QFETCH(int, page);
    QFETCH(QString, title);
    QFETCH(QStringList, stops);
    QFETCH(bool, examples);
    Setup s;
    s.show();
    // Keyboard focus needs an active window; without the wait, focusWidget() could still be null.
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    auto *tabs = child<QTabWidget>(s.dlg.get(), "tabsetup");
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(page), title);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(s.dlg.get(), "OKButton"));
    tabs->setCurrentIndex(page);
    // Starts and ends with OK, so the round must close: after the page's last stop, Tab comes back
    // to where it began.
    const QStringList expected = QStringList{"OKButton", "CancelButton"} + stops + QStringList{"OKButton"};

    // The chain as Tab walks it...
    QStringList chain{"OKButton"};
    // Counts only widgets where Tab would stop: those with Tab focus, no focus proxy, and visible
    // on the page shown. The chain is a ring, so the loop reaches the expected length and ends
    // even if a stop is missing; the names then differ.
    for (QWidget *w = child<QPushButton>(s.dlg.get(), "OKButton")->nextInFocusChain(); chain.size() < expected.size();
         w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisibleTo(s.dlg.get()))
            chain.append(w->objectName());
    QCOMPARE(chain, expected);

    // ...and as the keys move focus, through the key-filtered boxes too.
    QStringList pressed{QApplication::focusWidget()->objectName()};
    // Starts at 1 since the first name was taken before a key was pressed. Each key goes to the
    // widget that has the focus at that moment, so a box that swallowed Tab would show up as a
    // repeated name.
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        pressed.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(pressed, expected);
    QVERIFY(s.rig.messages.shown.isEmpty());
    // The presses ended on OK, so one step back must land on the page's last stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), stops.last());

    // Every box added beside the original ones says what it takes; a
    // password has no example to give.
    for (QLineEdit *box : tabs->widget(page)->findChildren<QLineEdit *>())
        if (page > 0 && examples && box->isVisibleTo(s.dlg.get()) && !box->objectName().endsWith("password"))
            QVERIFY2(box->toolTip().contains("e.g. "), qPrintable(box->objectName()));

    // The frames' mnemonics reach their options, past the key filter, and
    // the pages' bring their pages up.
    tabs->setCurrentIndex(0);
    // Alt+B belongs to "&Baud Rate". The focus moves from a box with a key filter to one of the
    // frame's options.
    QTest::keyClick(child<QLineEdit>(s.dlg.get(), "txtphhangup"), Qt::Key_B, Qt::AltModifier);
    QVERIFY(child<QGroupBox>(s.dlg.get(), "Frame1")->isAncestorOf(QApplication::focusWidget()));
    child<QLineEdit>(s.dlg.get(), "txtcallout")->setFocus();
    QTest::keyClick(child<QLineEdit>(s.dlg.get(), "txtcallout"), Qt::Key_C, Qt::AltModifier);
    QVERIFY(child<QGroupBox>(s.dlg.get(), "Frame6")->isAncestorOf(QApplication::focusWidget()));
    // The C of Alt+C was neither typed into the number box nor refused with a message.
    QCOMPARE(child<QLineEdit>(s.dlg.get(), "txtcallout")->text(), QString("210"));
    const QChar mnemonic = title.at(title.indexOf('&') + 1);
    child<QLineEdit>(s.dlg.get(), "txtcallout")->setFocus();
    QTest::keyClick(child<QLineEdit>(s.dlg.get(), "txtcallout"), Qt::Key(mnemonic.toUpper().unicode()),
                    Qt::AltModifier);
    QCOMPARE(tabs->currentIndex(), page);
    QCOMPARE(child<QLineEdit>(s.dlg.get(), "txtcallout")->text(), QString("210"));
    QVERIFY(s.rig.messages.shown.isEmpty());

    // Focus starts on OK, on the first page, at every showing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!s.dlg->isVisible());
    // The same dialog again, closed while another page may have been in front, so both focus and
    // page have to be reset by the showing.
    s.dlg->showSettings();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(s.dlg.get(), "OKButton"));
    QCOMPARE(tabs->currentIndex(), 0);
}

// Keys: below 0x80 a typed character, else a Qt::Key.
void TstSettingsDialog::keyFilter_data() {
    // The boxes start from the defaults: 210 for call-out, 10 for page and grace, 5 for hang-up,
    // and 0 for the two numbers. The expected text is what the keys leave of these, and an empty
    // message means that no key was refused.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    const QString digits = texts::onlyNumbers(), noZero = texts::onlyNumbersNoZero();
    QTest::newRow("a in call-out") << "txtcallout" << QList<int>{'a'} << "210" << digits;
    // Grace holds the two characters "10", so two presses empty it before the keys under test.
    const int bs = Qt::Key_Backspace;
    // A zero is refused only where it would lead the number.
    QTest::newRow("0 into empty grace") << "txtgrace" << QList<int>{bs, bs, '0'} << "" << noZero;
    QTest::newRow("1 0 into empty grace") << "txtgrace" << QList<int>{bs, bs, '1', '0'} << "10" << QString();
    QTest::newRow("0 before the 1 of 15")
        << "txtgrace" << QList<int>{bs, bs, '1', '5', Qt::Key_Home, '0'} << "15" << noZero;
    QTest::newRow("0 after grace's 10") << "txtgrace" << QList<int>{'0'} << "100" << QString();
    QTest::newRow("0 after hang-up's 5") << "txtphhangup" << QList<int>{'0'} << "50" << QString();
    QTest::newRow("0 before hang-up's 5") << "txtphhangup" << QList<int>{Qt::Key_Home, '0'} << "5" << noZero;
    QTest::newRow("space in number") << "txtnumber" << QList<int>{' '} << "0" << digits;
    QTest::newRow("minus in transmit number") << "txtresp" << QList<int>{'-'} << "0" << digits;
    QTest::newRow("digits in call-out") << "txtcallout" << QList<int>{'0', '9', '5'} << "210095" << QString();
    QTest::newRow("0 in page") << "txtpage" << QList<int>{'0'} << "100" << QString();
    QTest::newRow("1 to 9 in grace") << "txtgrace" << QList<int>{'1', '9'} << "1019" << QString();
    QTest::newRow("backspace") << "txtcallout" << QList<int>{Qt::Key_Backspace} << "21" << QString();
    // From the end of "10", two steps left and Delete remove the 1 and leave "0". The rule stops a
    // zero from being typed in front; it does not stop a deletion from leaving one there.
    QTest::newRow("delete and arrows") << "txtgrace" << QList<int>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Delete} << "0"
                                       << QString();
    // The x is refused with one message and the keys around it still count: 10, then 5 and 6,
    // gives 1056.
    QTest::newRow("refused among accepted") << "txtpage" << QList<int>{'5', 'x', '6'} << "1056" << digits;
}

// Sends the row's keys one by one, then compares the box, the record behind it and the messages. A
// refused key must change neither the box nor the record.
void TstSettingsDialog::keyFilter() {
    QFETCH(QString, box);
    QFETCH(QList<int>, keys);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Setup s;
    s.show();
    QLineEdit *edit = s.box(box);
    edit->setFocus();
    for (int k : keys) {
        // The char form sends the character as text, which is what the filter judges; the Qt::Key
        // form is for keys that edit or move.
        if (k < 0x80)
            QTest::keyClick(edit, char(k));
        else if (k == Qt::Key_Delete)  // some platforms give it a text of its own
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Delete, QString(QChar(0x7f)), Qt::NoModifier);
        else
            QTest::keyClick(edit, Qt::Key(k));
    }
    QCOMPARE(edit->text(), text);
    const LiveSettings &live = s.rig.live.get();
    // The fields stand in the same order as the box names below, so the index of a name finds its
    // field. A box added to one list has to be added to the other at the same place.
    const QString fields[] = {live.callOut, live.pageSeconds,    live.graceMinutes,
                              live.number,  live.transmitNumber, live.phoneHangup};
    const QStringList names{"txtcallout", "txtpage", "txtgrace", "txtnumber", "txtresp", "txtphhangup"};
    QCOMPARE(fields[names.indexOf(box)], text);  // the record took each edit
    if (message.isEmpty()) {
        QVERIFY(s.rig.messages.shown.isEmpty());
    } else {
        // Comparing the whole list also proves that a refusal is said just once.
        QCOMPARE(s.rig.messages.shown, (QList<Message>{{message, "Klaxor! 1.5", Message::NoIcon}}));
    }
    QVERIFY(s.dlg->isVisible());
}

void TstSettingsDialog::shortcuts() {
    // Editing keys of any text box: no message, and they do their work.
    Setup s;
    s.show();
    QLineEdit *edit = s.box("txtcallout");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(edit->selectedText(), QString("210"));
    // Copy works on the selection left by Ctrl+A. The steps of this test build on each other: the
    // cut needs the same selection, the undo needs the cut, and the two pastes use the clipboard
    // filled here.
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("210"));
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString());
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString("210"));
    // Drops any selection the undo may have brought back, so that the paste adds to the text and
    // does not replace it.
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString("210210"));
    QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(edit->text(), QString("210210210"));
    // The record took the pasted text too: 210 pasted twice after 210.
    QCOMPARE(s.rig.live.get().callOut, QString("210210210"));
    QVERIFY(s.rig.messages.shown.isEmpty());
}

namespace {
// The ways text gets into a box without being typed as single characters. A row carries the value
// as an int, and the test casts it back.
enum Route { PasteKey, PasteShiftInsert, PasteMenu, InputMethod, Drop };
}

// Five routes with four texts each, twenty rows; the outcome must not depend on the route.
void TstSettingsDialog::otherRoutes_data() {
    QTest::addColumn<int>("route");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");  // the box's text, the cursor at its end
    QTest::addColumn<QString>("text");    // what arrives
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("message");
    const QString digits = texts::onlyNumbers(), noZero = texts::onlyNumbersNoZero();
    const std::pair<Route, const char *> routes[] = {{PasteKey, "Ctrl+V"},
                                                     {PasteShiftInsert, "Shift+Insert"},
                                                     {PasteMenu, "menu paste"},
                                                     {InputMethod, "input method"},
                                                     {Drop, "drop"}};
    for (const auto &[route, name] : routes) {
        // Digits pass: "2" with "15" after it becomes "215".
        QTest::addRow("%s, digits", name) << int(route) << "txtcallout"
                                          << "2"
                                          << "15"
                                          << "215" << QString();
        // Text that arrives in one piece is judged as one piece. "1x5" is refused whole and "2"
        // stays; it is not cut down to "15".
        QTest::addRow("%s, a letter among digits", name) << int(route) << "txtcallout"
                                                         << "2"
                                                         << "1x5"
                                                         << "2" << digits;
        // "05" would put a zero in front of the number, so nothing of it goes in, not even the 5.
        QTest::addRow("%s, leading zero in grace", name) << int(route) << "txtgrace"
                                                         << ""
                                                         << "05"
                                                         << "" << noZero;
        // The same "05" is accepted here: behind the 1 its zero no longer leads, and the result is
        // "105".
        QTest::addRow("%s, zero after a digit in grace", name) << int(route) << "txtgrace"
                                                               << "1"
                                                               << "05"
                                                               << "105" << QString();
    }
}

void TstSettingsDialog::otherRoutes() {
    QFETCH(int, route);
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(QString, after);
    QFETCH(QString, message);
    Setup s;
    s.show();
    QLineEdit *edit = s.box(box);
    edit->setFocus();
    // setText() leaves the cursor at the end, so what arrives is added after this text.
    edit->setText(before);
    // Set for each row, though only the three paste routes read it.
    QGuiApplication::clipboard()->setText(text);
    switch (Route(route)) {
    case PasteKey: QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); break;
    case PasteShiftInsert: QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier); break;
    case PasteMenu: {
        // The line edit answers this event by opening its menu and returning, so the menu can be
        // fetched as the active popup in the next step.
        QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(edit, &open);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction *paste = nullptr;
        // Found by the start of its text, since Qt may add the shortcut after the word. This needs
        // the English texts that other tests put back when they end.
        for (QAction *a : menu->actions())
            if (a->text().startsWith("&Paste")) paste = a;
        QVERIFY(paste);
        paste->trigger();
        // trigger() does not close the menu; left open, it would stay the active popup.
        menu->close();
        break;
    }
    case InputMethod: {
        // An input method hands over finished text without key presses, so a filter that looked
        // only at keys would not see it.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(edit, &commit);
        break;
    }
    case Drop: {
        QMimeData data;
        data.setText(text);
        // A drop inserts at the character nearest to the pointer. A point just inside the right
        // edge is past the short texts used here, so the text goes in at the end as with the other
        // routes.
        const QPoint end(edit->width() - 2, edit->height() / 2);
        // The entering drag comes first, as in a real one, and its acceptance shows that the box
        // takes text at all; without that the drop would prove nothing.
        QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &drop);
        break;
    }
    }
    QCOMPARE(edit->text(), after);
    if (message.isEmpty()) {
        QVERIFY(s.rig.messages.shown.isEmpty());
        // The rows use just these two boxes, so one choice finds the field. In the refused rows
        // only the box and the message are compared.
        QCOMPARE(fieldText(s.rig.live.get(), box == "txtgrace" ? SetupField::Grace : SetupField::Callout), after);
    } else {
        QCOMPARE(s.rig.messages.shown, (QList<Message>{{message, "Klaxor! 1.5", Message::NoIcon}}));
    }
}

// The # sign and the phone exclude each other, yet both may be off, so this is not a pair of radio
// buttons. Each step checks the boxes and the record, as one could follow the click without the
// other.
void TstSettingsDialog::poundPhoneExclusion() {
    Setup s;
    s.show();
    SettingsDialog &d = *s.dlg;
    QVERIFY(child<QCheckBox>(&d, "chkpound")->isChecked());
    QTest::mouseClick(child<QCheckBox>(&d, "chkphone"), Qt::LeftButton);
    QVERIFY(child<QCheckBox>(&d, "chkphone")->isChecked() && !child<QCheckBox>(&d, "chkpound")->isChecked());
    QCOMPARE(s.rig.live.get().phone, 1);
    QCOMPARE(s.rig.live.get().pound, 0);

    QTest::mouseClick(child<QCheckBox>(&d, "chkpound"), Qt::LeftButton);
    QVERIFY(child<QCheckBox>(&d, "chkpound")->isChecked() && !child<QCheckBox>(&d, "chkphone")->isChecked());
    QCOMPARE(s.rig.live.get().pound, 1);
    QCOMPARE(s.rig.live.get().phone, 0);

    // Unchecking one leaves both off.
    child<QCheckBox>(&d, "chkpound")->setFocus();
    QTest::keyClick(child<QCheckBox>(&d, "chkpound"), Qt::Key_Space);
    QVERIFY(!child<QCheckBox>(&d, "chkpound")->isChecked() && !child<QCheckBox>(&d, "chkphone")->isChecked());
    QCOMPARE(s.rig.live.get().pound, 0);
}

// Radio buttons and list by mouse and keyboard, each change checked in the record at once, without
// OK.
void TstSettingsDialog::optionsAndList() {
    Setup s;
    s.show();
    SettingsDialog &d = *s.dlg;
    const QStringList bauds{"Baud3", "Baud6", "Baud12", "Baud24", "Baud48", "Baud96"};
    // The empty first entry makes the index equal the port number; checked() skips it.
    const QStringList ports{"", "ComPort1", "ComPort2", "ComPort3", "ComPort4"};
    // Returns the indexes of the ticked buttons rather than the first one found, so none or two
    // ticked at once fail the comparison as well.
    auto checked = [&d](const QStringList &names) {
        QList<int> on;
        for (int i = 0; i < int(names.size()); ++i)
            if (!names[i].isEmpty() && child<QRadioButton>(&d, names[i])->isChecked()) on.append(i);
        return on;
    };

    QTest::mouseClick(child<QRadioButton>(&d, "Baud96"), Qt::LeftButton);
    QCOMPARE(checked(bauds), QList<int>{5});
    QCOMPARE(s.rig.live.get().baudRate, QString("9600"));
    QTest::mouseClick(child<QRadioButton>(&d, "Baud96"), Qt::LeftButton);  // clicking the checked one keeps it
    QCOMPARE(checked(bauds), QList<int>{5});

    QTest::mouseClick(child<QRadioButton>(&d, QString("ComPort%1").arg(3)), Qt::LeftButton);
    QCOMPARE(checked(ports), QList<int>{3});
    QCOMPARE(s.rig.live.get().port, 3);
    child<QRadioButton>(&d, QString("ComPort%1").arg(4))->setFocus();
    QTest::keyClick(child<QRadioButton>(&d, QString("ComPort%1").arg(4)), Qt::Key_Space);
    QCOMPARE(checked(ports), QList<int>{4});
    QCOMPARE(s.rig.live.get().port, 4);
    QCOMPARE(checked(bauds), QList<int>{5});  // the two groups are apart

    child<QComboBox>(&d, "cmbtransmit")->setFocus();
    // One step down from "Counter", index 0, gives "Time", index 1.
    QTest::keyClick(child<QComboBox>(&d, "cmbtransmit"), Qt::Key_Down);
    QCOMPARE(child<QComboBox>(&d, "cmbtransmit")->currentIndex(), 1);
    QCOMPARE(s.rig.live.get().transmitIndex, 1);
    QCOMPARE(s.rig.live.get().transmitText(), QString("Time"));
    QVERIFY(s.rig.messages.shown.isEmpty());
}

// The engine counts with the record the dialog edits, not with the store: a delay typed while the
// dialog is open is in force for the next call, before OK.
void TstSettingsDialog::editsReachTheCountdown() {
    Setup s;
    s.rig.engine.runStartup();
    QVERIFY(s.rig.comm.isOpen());
    s.show();
    s.clear(child<QLineEdit>(s.dlg.get(), "txtcallout"));
    QTest::keyClicks(child<QLineEdit>(s.dlg.get(), "txtcallout"), "5");
    QCOMPARE(s.rig.live.get().callOut, QString("5"));

    s.rig.ring();
    s.rig.seconds(1);
    // Five seconds were typed and one has passed since the ring, so four are left.
    QCOMPARE(s.rig.engine.status(), QString("Calling in.... 4 Seconds."));
    QCOMPARE(s.rig.store.read("callout"), QString("210"));  // not saved, yet in use
}

// OK with a new rate on the same port: the rate must be changed on the open port and the settings
// saved in one go.
void TstSettingsDialog::okSamePort() {
    Setup s;
    // Opened before the spies are made, so they count only what OK does to the port.
    QVERIFY(s.rig.comm.open());
    // The port stays open as it is: neither closed nor opened again.
    QSignalSpy closed(&s.rig.comm, &ModemPort::closed);
    QSignalSpy opened(&s.rig.comm, &ModemPort::opened);

    s.show();
    QTest::mouseClick(child<QRadioButton>(s.dlg.get(), "Baud96"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(s.dlg.get(), "txtcallout"), "5");
    // Made after the edits and just before OK, so it sees that one save. A single "replaced" rules
    // out both a second save and a write in place.
    const FolderWatch watch(s.rig.dir.path());
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    // One OK, one whole new file in the old one's place, never a write in place.
    QCOMPARE(watch.events("Klaxor.conf"), QStringList{"replaced"});
    QCOMPARE(s.rig.store.read("callout"), QString("2105"));

    QVERIFY(s.rig.messages.shown.isEmpty());
    QVERIFY(!s.dlg->isVisible());
    // Closing drops the record from memory; the next use reads it from the store again.
    QVERIFY(!s.rig.live.loaded());
    QVERIFY(s.rig.comm.isOpen());
    QCOMPARE(s.rig.comm.portNumber(), 1);
    QCOMPARE(closed.size(), 0);  // the same open port
    QCOMPARE(opened.size(), 0);
    QCOMPARE(s.rig.comm.baudRate(), 9600);
    QCOMPARE(s.rig.store.read("baudrate"), QString("9600"));
}

// The command goes through three dialogs: untouched, typed, and emptied. show() builds a new
// dialog each time, so the box has to be looked up again after it.
void TstSettingsDialog::notifyCommand() {
    Setup s;
    // A store that never had the key stays without it.
    s.show();
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QVERIFY(!s.rig.store.contains("onevent"));

    s.show();
    QLineEdit *command = s.box("txtonevent");
    QCOMPARE(command->text(), QString());
    QTest::keyClicks(command, "notify-send \"a b\"");
    QCOMPARE(s.rig.live.get().onEvent, QString("notify-send \"a b\""));  // live, as every box
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QCOMPARE(s.rig.store.read("onevent"), QString("notify-send \"a b\""));

    s.show();
    QCOMPARE(s.box("txtonevent")->text(), QString("notify-send \"a b\""));
    s.clear(s.box("txtonevent"));
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QVERIFY(s.rig.messages.shown.isEmpty());  // empty is allowed: no command
    QCOMPARE(s.rig.store.read("onevent"), QString());
}

// The targets' secrets are "***" and the box read-only until Show is
// ticked; each showing starts hidden again, and what OK saves is the
// targets as typed, in a store only its owner can read.
void TstSettingsDialog::pushTargetsMasked() {
    Setup s;
    // Two targets, one per line. In the first the secret is the part before the host, while in the
    // second both parts are secret, so the mask has to treat them differently.
    const QString targets = "ntfys://tk_Hidden1@ntfy.example.org/calls\npover://UsErKeY@ApPtOkEn";
    // Written before show(), which is when the settings are loaded.
    s.rig.store.write("push", targets);
    s.show();
    // These pointers stay good to the end of the test because the dialog is shown again with
    // showSettings() and not replaced by Setup::show().
    auto *box = child<QPlainTextEdit>(s.dlg.get(), "txtpush");
    auto *show = child<QCheckBox>(s.dlg.get(), "chkshowpush");
    QCOMPARE(box->toPlainText(), QString("ntfys://***@ntfy.example.org/calls\npover://***@***"));
    QVERIFY(box->isReadOnly());
    QVERIFY(!show->isChecked());
    // The events as check boxes by their names, the defaults ticked.
    QStringList ticked;
    // The ticked words are gathered in the order of kEventWords, and the store's "pushevents"
    // lists them in that order as well.
    for (const QStringView word : kEventWords) {
        auto *check = child<QCheckBox>(s.dlg.get(), "chkpush-" + word.toString());
        QVERIFY2(check->text() != word.toString(), qPrintable(check->text()));  // a name, not the word
        if (check->isChecked()) ticked << word.toString();
    }
    QCOMPARE(ticked.join(','),
             QString("incoming,paged,gave-up,modem-lost,modem-back,modem-silent,modem-recovery-gave-up"));
    QCOMPARE(child<QCheckBox>(s.dlg.get(), "chkpush-gave-up")->text(), QString("Page failed"));

    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(box->toPlainText(), targets);
    QVERIFY(!box->isReadOnly());
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Return);
    // This target has no secret part, so it is shown in full once the mask is back, beside the two
    // masked ones.
    QTest::keyClicks(box, "json://hooks.lan/k");
    QCOMPARE(s.rig.live.get().push, targets + "\njson://hooks.lan/k");
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(box->toPlainText(), QString("ntfys://***@ntfy.example.org/calls\npover://***@***\njson://hooks.lan/k"));
    QCOMPARE(s.rig.live.get().push, targets + "\njson://hooks.lan/k");  // the mask is never the value
    // Four of the seven defaults are unticked, which leaves incoming, gave-up and
    // modem-recovery-gave-up for the store.
    for (const char *word : {"paged", "modem-lost", "modem-back", "modem-silent"})
        QTest::mouseClick(child<QCheckBox>(s.dlg.get(), QString("chkpush-") + word), Qt::LeftButton);

    QTest::mouseClick(show, Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QVERIFY(s.rig.messages.shown.isEmpty());
    QCOMPARE(s.rig.store.read("push"), targets + "\njson://hooks.lan/k");
    QCOMPARE(s.rig.store.read("pushevents"), QString("incoming,gave-up,modem-recovery-gave-up"));
    // Qt reports the current user's rights beside the owner's. With the user's bits taken out,
    // what remains must be exactly the owner's read and write, so a bit for the group or for
    // others fails.
    QCOMPARE(QFile(s.rig.storePath()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);

    QVERIFY(!s.dlg->isVisible());
    s.dlg->showSettings();  // the same dialog, shown again
    // The test push goes to the targets themselves, never to the mask.
    QSignalSpy tested(s.dlg.get(), &SettingsDialog::testPushRequested);
    // Pressed while the box shows the mask, which is the case where the wrong text could be sent.
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "cmdtestpush"), Qt::LeftButton);
    QCOMPARE(tested.size(), 1);
    QCOMPARE(tested.at(0).at(0).toString(), targets + "\njson://hooks.lan/k");
    s.dlg->showTestPushResult("Test push to ntfy.example.org/calls: 200");
    QVERIFY(!child<QLabel>(s.dlg.get(), "lbltestpush")->isHidden());
    QVERIFY(!show->isChecked());
    QVERIFY(box->isReadOnly());
    QVERIFY(!box->toPlainText().contains("tk_Hidden1"));
}

// The broker's password as push's secrets: "***" and read-only until Show,
// hidden again at each showing, saved as typed.
void TstSettingsDialog::passwordMasked_data() {
    // One word names everything in a row: the store's key, the box "txt" + key and the check box
    // "chkshow" + key.
    QTest::addColumn<QString>("key");
    QTest::newRow("MQTT") << "mqttpassword";
    QTest::newRow("SIP") << "sippassword";
    QTest::newRow("SIM PIN") << "simpin";
}

void TstSettingsDialog::passwordMasked() {
    QFETCH(QString, key);
    Setup s;
    s.rig.store.write(key, "s3cret");
    s.show();
    QLineEdit *box = s.box("txt" + key);
    auto *show = child<QCheckBox>(s.dlg.get(), qPrintable("chkshow" + key));
    // Three stars for a secret of six characters, so the mask does not give its length away.
    QCOMPARE(box->text(), QString("***"));
    QVERIFY(box->isReadOnly());
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(box->text(), QString("s3cret"));
    QVERIFY(!box->isReadOnly());
    // The key is added at the end of the text that Show brought back: "s3cret" becomes "s3cret2".
    QTest::keyClicks(box, "2");
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(box->text(), QString("***"));
    const LiveSettings &live = s.rig.live.get();
    QCOMPARE(key == "sippassword" ? live.sipPassword
             : key == "simpin"    ? live.simPin
                                  : live.mqttPassword,
             QString("s3cret2"));
    // OK is pressed while the box shows the stars, and the store must still get the real text.
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QCOMPARE(s.rig.store.read(key), QString("s3cret2"));
    QCOMPARE(QFile(s.rig.storePath()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    s.dlg->showSettings();
    QVERIFY(!show->isChecked());
    QCOMPARE(box->text(), QString("***"));
}

// The SIP line's page, a tab of its own, writes its keys; the ones left
// alone stay unwritten.
void TstSettingsDialog::sipLineSaved() {
    Setup s;
    s.show();
    auto *tabs = child<QTabWidget>(s.dlg.get(), "tabsetup");
    // Found by its widget, so this test does not depend on the page's place; tabOrder_data() is
    // where the place is fixed.
    const int page = tabs->indexOf(child<QWidget>(s.dlg.get(), "tabsip"));
    QVERIFY(page >= 0);
    QCOMPARE(tabs->tabText(page), QString("SIP &line"));
    tabs->setCurrentIndex(page);
    QVERIFY(s.box("txtsip")->isVisible());
    QTest::keyClicks(s.box("txtsip"), "sip:klaxor@pbx.example");
    QTest::keyClicks(s.box("txtsipregistrar"), "sip:pbx.example");
    auto *transport = child<QComboBox>(s.dlg.get(), "cbosiptransport");
    // "udp" is what the list shows with nothing stored. Picking "tls" is a real change and is
    // written, while the port and the password, left alone, get no key.
    QCOMPARE(transport->currentText(), QString("udp"));
    transport->setCurrentIndex(transport->findText("tls"));
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QCOMPARE(s.rig.store.read("sip"), QString("sip:klaxor@pbx.example"));
    QCOMPARE(s.rig.store.read("sipregistrar"), QString("sip:pbx.example"));
    QCOMPARE(s.rig.store.read("siptransport"), QString("tls"));
    QVERIFY(!s.rig.store.contains("sipport"));
    QVERIFY(!s.rig.store.contains("sippassword"));
}

void TstSettingsDialog::pageLineSaved_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("saved");
    // An empty "stored" means the key is not written before the dialog opens, and an empty
    // "chosen" means the list is left alone.
    QTest::newRow("default to SIP") << ""
                                    << "Modem"
                                    << "SIP line"
                                    << "sip";
    QTest::newRow("SIP back to the modem") << "sip"
                                           << "SIP line"
                                           << "Modem"
                                           << "modem";
    // Read as the modem, and left as it is when not chosen anew.
    QTest::newRow("a line not offered kept") << "isdn"
                                             << "Modem"
                                             << ""
                                             << "isdn";
}

// The page line: the store's word behind each entry; a line the dialog
// does not offer stays as it was.
void TstSettingsDialog::pageLineSaved() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, chosen);
    QFETCH(QString, saved);
    Setup s;
    if (!stored.isEmpty()) s.rig.store.write("pageline", stored);
    s.show();
    auto *list = child<QComboBox>(s.dlg.get(), "cbopageline");
    QCOMPARE(list->currentText(), shown);
    // In the "isdn" row nothing is chosen: the list shows "Modem" and OK must keep "isdn". Writing
    // back whatever the list shows would lose the stored word.
    if (!chosen.isEmpty()) list->setCurrentIndex(list->findText(chosen));
    // A change on another page, so that OK has something to save even in the row where the page
    // line is left as it is.
    QTest::keyClicks(s.box("txtsipdial"), "sip:{number}@pbx.example");
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QCOMPARE(s.rig.store.read("pageline"), saved);
    QCOMPARE(s.rig.store.read("sipdial"), QString("sip:{number}@pbx.example"));
}

// The cellular modem's, the text pages' and the page lines' controls write
// the store's words; what is left alone stays unwritten.
void TstSettingsDialog::cellularKeysSaved_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("word");  // the entry's, as stored
    QTest::addColumn<QString>("key");
    QTest::newRow("cellular: yes") << "cbocellular"
                                   << "1"
                                   << "cellular";
    QTest::newRow("cellular: no") << "cbocellular"
                                  << "0"
                                  << "cellular";
    QTest::newRow("page on SMS") << "cbopageline"
                                 << "sms"
                                 << "pageline";
    QTest::newRow("page on SIP") << "cbopageline"
                                 << "sip"
                                 << "pageline";
    QTest::newRow("fall back to SMS") << "cbofallbackline"
                                      << "sms"
                                      << "fallbackline";
    QTest::newRow("fall back to the modem") << "cbofallbackline"
                                            << "modem"
                                            << "fallbackline";
}

void TstSettingsDialog::cellularKeysSaved() {
    QFETCH(QString, list);
    QFETCH(QString, word);
    QFETCH(QString, key);
    Setup s;
    // A word the list does not know shows as its first entry, as it is read.
    s.rig.store.write("cellular", "maybe");
    s.show();
    // The list under test in this row. Entries are picked and compared by the stored word behind
    // them, so the labels may be reworded or translated without touching this test.
    auto *box = child<QComboBox>(s.dlg.get(), qPrintable(list));
    QCOMPARE(child<QComboBox>(s.dlg.get(), "cbocellular")->currentData().toString(), QString("auto"));
    // The first entry here stands for no fallback line: its word is empty.
    QCOMPARE(child<QComboBox>(s.dlg.get(), "cbofallbackline")->currentData().toString(), QString());
    QVERIFY(box->findData(word) >= 0);
    box->setCurrentIndex(box->findData(word));
    QTest::keyClicks(s.box("txtsmsnumber"), "+447700900123");
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QCOMPARE(s.rig.store.read(key), word);
    QCOMPARE(s.rig.store.read("smsnumber"), QString("+447700900123"));
    for (const char *untouched : {"smstemplate", "smsparts", "simpin"}) QVERIFY(!s.rig.store.contains(untouched));
    // The row that sets the page line is the exception; in the others it was left alone and must
    // get no key.
    if (key != "pageline") QVERIFY(!s.rig.store.contains("pageline"));
    s.dlg->showSettings();
    QCOMPARE(box->currentData().toString(), word);
}

// A move to another port that exists: OK leaves the new port open in place of the old one, without
// a message, and stores its number.
void TstSettingsDialog::okOtherPort() {
    Setup s;
    QVERIFY(s.rig.comm.open());
    s.show();
    QTest::mouseClick(child<QRadioButton>(s.dlg.get(), QString("ComPort%1").arg(2)), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);

    QVERIFY(s.rig.messages.shown.isEmpty());
    QVERIFY(!s.dlg->isVisible());
    QVERIFY(s.rig.comm.isOpen());
    QCOMPARE(s.rig.comm.portNumber(), 2);
    QCOMPARE(s.rig.comm.devicePath(), s.second.slavePath());
    QCOMPARE(s.rig.store.read("comm"), QString("2"));
}

// The device list is filled from a fixed set of devices, so the machine's own ports do not matter.
// The test follows one box and one list while ports, entries and typed paths change behind them.
void TstSettingsDialog::deviceList() {
    Setup s;
    const QString acm = s.rig.dir.filePath("ttyACM0"), byId = s.rig.dir.filePath("usb-Example_Modem_42-if00");
    // Given out of order on purpose. The list must sort them, lead with the stable path where a
    // device has one, and put the short name and the descriptions in brackets; a device with no
    // description stands bare.
    const QList<SerialDevice> present{
        {"/dev/ttyS1", {}, {}, {}}, {acm, byId, "USB Modem", "Example"}, {"/dev/ttyS0", {}, "16550A", {}}};
    s.rig.store.setPortDevice(3, acm);  // mapped by the device's own name
    // Built by hand and not by Setup::show(), because the device source has to be set before the
    // first showing reads it.
    s.dlg = std::make_unique<SettingsDialog>(s.rig.live, s.rig.wiring.modem, s.rig.messages);
    s.dlg->setDeviceSource([&present] { return present; });
    s.dlg->showSettings();
    QComboBox *list = s.devices();
    QLineEdit *path = s.box("txtdevice");
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries.append(list->itemText(i));
    QCOMPARE(entries,
             (QStringList{"/dev/ttyS0 (16550A)", "/dev/ttyS1", byId + " (ttyACM0, USB Modem, Example)", "Other..."}));

    // COM1 is the simulated modem, which no list holds: a typed path.
    QCOMPARE(list->currentText(), QString("Other..."));
    QCOMPARE(path->text(), s.rig.modem.slavePath());
    QVERIFY(!path->isReadOnly());

    QTest::mouseClick(child<QRadioButton>(s.dlg.get(), "ComPort3"), Qt::LeftButton);
    // The store maps COM3 by the device's own name, and the entry leads with the stable path. The
    // two are recognised as one device, and the box still shows the path as stored.
    QCOMPARE(list->currentIndex(), 2);
    QCOMPARE(path->text(), acm);
    QVERIFY(path->isReadOnly());

    // An entry puts its path, the stable one where it has one, in the record.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(s.rig.live.get().devices[3], QString("/dev/ttyS0"));
    QCOMPARE(path->text(), QString("/dev/ttyS0"));
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(s.rig.live.get().devices[3], QString("/dev/ttyS0"));  // "Other..." starts from the path shown
    QVERIFY(!path->isReadOnly());
    s.clear(path);
    QTest::keyClicks(path, "/dev/ttyS1");
    QCOMPARE(s.rig.live.get().devices[3], QString("/dev/ttyS1"));
    QCOMPARE(list->currentText(), QString("Other..."));  // typing a listed path keeps the box
    QCOMPARE(path->text(), QString("/dev/ttyS1"));

    // Each port keeps its own; back on COM3 its device is the listed one.
    QTest::mouseClick(child<QRadioButton>(s.dlg.get(), "ComPort1"), Qt::LeftButton);
    QCOMPARE(path->text(), s.rig.modem.slavePath());
    QTest::mouseClick(child<QRadioButton>(s.dlg.get(), "ComPort3"), Qt::LeftButton);
    // The path typed under "Other..." is now looked up afresh, and as /dev/ttyS1 is in the list,
    // its entry at index 1 is selected.
    QCOMPARE(list->currentIndex(), 1);
    QTest::mouseClick(child<QRadioButton>(s.dlg.get(), "ComPort4"), Qt::LeftButton);
    QCOMPARE(list->currentText(), QString("Other..."));
    QCOMPARE(path->text(), s.rig.dir.filePath("absent4"));
    QVERIFY(s.rig.messages.shown.isEmpty());

    // Three different paths were put on COM3 in the record; Cancel must leave the store's mapping
    // as it was.
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "CancelButton"), Qt::LeftButton);
    QCOMPARE(s.rig.store.portDevice(3), acm);
    s.dlg->showSettings();
    QCOMPARE(list->currentText(), QString("Other..."));  // COM1 again, as stored
    QCOMPARE(path->text(), s.rig.modem.slavePath());
}

// The port number stays and the device behind it changes. Comparing port numbers alone would miss
// this, so the port has to be opened again on the new path.
void TstSettingsDialog::okNewDevice() {
    Setup s;
    s.rig.engine.runStartup();
    QVERIFY(s.rig.comm.isOpen());
    s.show();
    QTest::keyClicks(s.box("txtcallout"), "5");
    s.typeDevice(s.second.slavePath());
    const FolderWatch watch(s.rig.dir.path());
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);

    // The same port on the new device, saved with the rest in one file.
    QVERIFY(s.rig.messages.shown.isEmpty());
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(watch.events("Klaxor.conf"), QStringList{"replaced"});
    QCOMPARE(s.rig.store.read("callout"), QString("2105"));
    QCOMPARE(s.rig.store.read("comm"), QString("1"));
    QCOMPARE(s.rig.store.portDevice(1), s.second.slavePath());
    // COM2 was mapped to this device from the start and keeps it; two ports may name the same one.
    QCOMPARE(s.rig.store.portDevice(2), s.second.slavePath());
    QVERIFY(s.rig.comm.isOpen());
    QCOMPARE(s.rig.comm.portNumber(), 1);
    QCOMPARE(s.rig.comm.devicePath(), s.second.slavePath());

    // The engine hears on it, and names it.
    s.rig.clock.settle();
    QVERIFY(s.rig.engine.isListening());
    // The call comes in on the second modem, not through the rig's own ring(), so hearing it
    // proves that the engine follows the new device.
    s.second.ring();
    s.rig.clock.settle();
    QVERIFY(s.rig.log.last().startsWith("Call recieved"));
    s.dlg->showSettings();
    QCOMPARE(s.box("txtdevice")->text(), s.second.slavePath());
}

void TstSettingsDialog::labelsStandApartFromTheirBoxes_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("German") << "de";
    QTest::newRow("French") << "fr";
}

// A label beside its box ("Telefonbuch" is long) ends well before the box
// begins, and shows its whole text.
void TstSettingsDialog::labelsStandApartFromTheirBoxes() {
    QFETCH(QString, language);
    // Before the dialog is built, since its layout depends on the length of the words.
    installTranslations(QLocale(language), KLAXOR_TRANSLATIONS_DIR);
    const auto back = qScopeGuard(
        [] { installTranslations(QLocale(QLocale::English, QLocale::UnitedStates), KLAXOR_TRANSLATIONS_DIR); });
    Setup s;
    s.show();
    auto *tabs = child<QTabWidget>(s.dlg.get(), "tabsetup");
    // Counts the pairs measured, so the test cannot pass by finding no labels to check.
    int checked = 0;
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        QCoreApplication::processEvents();
        for (QLabel *label : tabs->widget(page)->findChildren<QLabel *>()) {
            // The buddy is the box a label belongs to; headings and notes without one are left
            // out.
            QWidget *box = label->buddy();
            if (!box || !label->isVisibleTo(s.dlg.get())) continue;
            const QRect l(label->mapTo(s.dlg.get(), QPoint()), label->size());
            const QRect b(box->mapTo(s.dlg.get(), QPoint()), box->size());
            // QRect::right() is the last pixel inside, so this asks for at least eight free
            // pixels. A label ending at 99 needs its box to start at 108 or later.
            QVERIFY2(l.right() + 8 < b.left(), qPrintable(label->text()));
            // The "&" marks the underlined letter and is not drawn, so it is taken out before the
            // width is measured.
            QString shown = label->text();
            shown.remove(u'&');
            QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(shown),
                     qPrintable(label->text()));
            ++checked;
        }
    }
    QVERIFY(checked >= 2);  // Region and Phone book at least
}

// Alt and a letter reaches one thing on the page shown: the tabs' letters,
// and those of the page's frames, labels and buttons, are all different.
void TstSettingsDialog::acceleratorsOwnTheirPage() {
    QFETCH(QString, language);
    installTranslations(QLocale(language), KLAXOR_TRANSLATIONS_DIR);
    const auto back = qScopeGuard(
        [] { installTranslations(QLocale(QLocale::English, QLocale::UnitedStates), KLAXOR_TRANSLATIONS_DIR); });
    Setup s;
    s.show();
    auto *tabs = child<QTabWidget>(s.dlg.get(), "tabsetup");
    // The letter after the first "&" that is not followed by another "&", in lower case so that B
    // and b count as the same key, or a null character if the text has none.
    const auto letter = [](const QString &text) {
        const qsizetype at = text.indexOf(QRegularExpression("&[^&]"));
        return at < 0 ? QChar() : text.at(at + 1).toLower();
    };
    for (int page = 0; page < tabs->count(); ++page) {
        // Started afresh for each page, because two pages may use the same letter. The tabs and
        // the OK and Cancel buttons can be reached from any page, so they are entered every time.
        QMap<QChar, QString> taken;
        // A failed check returns from this lambda only: the test is marked as failed, but the
        // remaining texts are still looked at, and the first holder of the letter stays in the
        // map.
        const auto take = [&](const QString &text) {
            const QChar c = letter(text);
            if (c.isNull()) return;
            QVERIFY2(!taken.contains(c), qPrintable(text + " and " + taken.value(c)));
            taken.insert(c, text);
        };
        for (int t = 0; t < tabs->count(); ++t) take(tabs->tabText(t));
        for (const char *button : {"OKButton", "CancelButton"}) take(child<QPushButton>(s.dlg.get(), button)->text());
        QWidget *w = tabs->widget(page);
        for (auto *g : w->findChildren<QGroupBox *>()) take(g->title());
        for (auto *l : w->findChildren<QLabel *>())
            if (l->buddy()) take(l->text());
        // The common base class takes in push buttons, check boxes and radio buttons at once.
        for (auto *b : w->findChildren<QAbstractButton *>()) take(b->text());
    }
}

// Two ways to ask for a port that is not there, each followed by two ways out, four rows.
void TstSettingsDialog::okMissingPort_data() {
    QTest::addColumn<bool>("byDevice");  // COM1 on a missing device, else COM3
    QTest::addColumn<bool>("thenPrevious");
    for (const bool byDevice : {false, true}) {
        QTest::addRow("%s, then Cancel", byDevice ? "device" : "port") << byDevice << false;
        QTest::addRow("%s, then the previous one", byDevice ? "device" : "port") << byDevice << true;
    }
}

// OK on a port that cannot be opened: one message, nothing saved, the dialog still open with its
// edits. The old port is closed by the attempt, so the second half follows how listening comes
// back.
void TstSettingsDialog::okMissingPort() {
    QFETCH(bool, byDevice);
    QFETCH(bool, thenPrevious);
    Setup s;
    s.rig.engine.runStartup();
    QVERIFY(s.rig.comm.isOpen());
    const QStringList before = snapshot(s.rig.store);
    s.show();
    QTest::keyClicks(child<QLineEdit>(s.dlg.get(), "txtcallout"), "9");
    if (byDevice)
        s.typeDevice(s.rig.dir.filePath("absent1"));
    else
        QTest::mouseClick(child<QRadioButton>(s.dlg.get(), QString("ComPort%1").arg(3)), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);

    QCOMPARE(s.rig.messages.shown, (QList<Message>{{texts::portRefused(), "Klaxor! 1.5", Message::Exclamation}}));
    QCOMPARE(texts::portRefused(),
             QString("Sorry! The port you are trying to set is either in use or does not exist on your system!"));
    // The port object is back on its old number and device although it is closed; the retry needs
    // these to open the right one.
    QCOMPARE(s.rig.comm.portNumber(), 1);
    QCOMPARE(s.rig.comm.devicePath(), s.rig.modem.slavePath());
    QVERIFY(!s.rig.comm.isOpen());
    QCOMPARE(snapshot(s.rig.store), before);
    // Checked apart from the snapshot, which does not include the devices.
    QCOMPARE(s.rig.store.portDevice(1), s.rig.modem.slavePath());
    QVERIFY(s.dlg->isVisible());
    // The edits stay.
    QVERIFY(child<QRadioButton>(s.dlg.get(), QString("ComPort%1").arg(byDevice ? 1 : 3))->isChecked());
    if (byDevice) QCOMPARE(s.box("txtdevice")->text(), s.rig.dir.filePath("absent1"));
    QCOMPARE(child<QLineEdit>(s.dlg.get(), "txtcallout")->text(), QString("2109"));
    // The old port is closed now, and the main window says so.
    s.rig.clock.settle();
    const QString deaf = QString("Not listening: COM1 (%1) is closed.").arg(s.rig.modem.slavePath());
    QCOMPARE(s.rig.engine.status(), deaf);
    // One line from the start-up and one for the closed port: the loss is logged once.
    QCOMPARE(s.rig.log.size(), 2);
    QVERIFY(s.rig.log.last().startsWith(deaf));
    QVERIFY(!s.rig.engine.isListening());

    if (!thenPrevious) {
        QTest::mouseClick(child<QPushButton>(s.dlg.get(), "CancelButton"), Qt::LeftButton);
        QVERIFY(!s.dlg->isVisible());
        QCOMPARE(snapshot(s.rig.store), before);
        // Cancel dropped the record with its 2109, so this read comes from the store.
        QCOMPARE(s.rig.live.get().callOut, QString("210"));
        // The retry comes five seconds after the port was lost. Stopping at 4.9 shows that it does
        // not come sooner, and the 0.1 below completes the five.
        s.rig.seconds(4.9);
        QCOMPARE(s.rig.engine.status(), deaf);
        // The port the store names is open again within 5 seconds, and hears.
        s.rig.seconds(0.1);
        QVERIFY(s.rig.comm.isOpen());
        QCOMPARE(s.rig.comm.portNumber(), 1);
        QVERIFY(s.rig.log.last().startsWith("Listening: COM1 (" + s.rig.modem.slavePath() + ")"));
        QCOMPARE(s.rig.engine.status(), QString("Waiting for Call."));
        QVERIFY(s.rig.engine.isListening());
        s.rig.ring();
        QVERIFY(s.rig.log.last().startsWith("Call recieved"));
        return;
    }
    // The second way out: the user goes back to the port or device that was set before and presses
    // OK again.
    if (byDevice)
        s.typeDevice(s.rig.modem.slavePath());
    else
        QTest::mouseClick(child<QRadioButton>(s.dlg.get(), QString("ComPort%1").arg(1)), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    // Still the one message from the first attempt; this OK was not refused.
    QCOMPARE(s.rig.messages.shown.size(), 1);
    QVERIFY(!s.dlg->isVisible());
    QVERIFY(!s.rig.comm.isOpen());  // the port step was skipped
    QCOMPARE(s.rig.comm.portNumber(), 1);
    QCOMPARE(s.rig.store.read("comm"), QString("1"));
    QCOMPARE(s.rig.store.read("callout"), QString("2109"));
    QCOMPARE(s.rig.store.portDevice(1), s.rig.modem.slavePath());
    // The retrying opens it all the same.
    s.rig.seconds(5);
    QVERIFY(s.rig.comm.isOpen());
    QCOMPARE(s.rig.engine.status(), QString("Waiting for Call."));
}

// A stored rate that none of the six buttons stands for: no button is ticked, and OK passes the
// odd rate on to be refused. The dialog stays open, the edit stays in the record, and the port
// stays open.
void TstSettingsDialog::okRateRefused() {
    Setup s;
    s.rig.store.write("baudrate", "1234");
    QVERIFY(s.rig.comm.open());
    const QStringList before = snapshot(s.rig.store);
    s.show();
    for (QRadioButton *b : s.dlg->findChildren<QRadioButton *>(QRegularExpression("^Baud"))) QVERIFY(!b->isChecked());
    QTest::keyClicks(child<QLineEdit>(s.dlg.get(), "txtpage"), "5");
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);

    QCOMPARE(s.rig.messages.shown, (QList<Message>{{texts::rateRefused(), "Klaxor! 1.5", Message::Exclamation}}));
    QCOMPARE(texts::rateRefused(), QString("Sorry! Your modem does not support this baud rate!"));
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(snapshot(s.rig.store), before);
    // The typed 5 after the default 10 is still in the record, though not in the store.
    QCOMPARE(s.rig.live.get().pageSeconds, QString("105"));
    QVERIFY(s.rig.comm.isOpen());
}

void TstSettingsDialog::okStoreCannotBeSaved_data() {
    QTest::addColumn<bool>("newDevice");
    QTest::newRow("same port") << false;
    QTest::newRow("new device") << true;
}

// A store that cannot be saved: the dialog says where and why, and stays
// open with its edits; the port, its rate and the store stay as they were.
void TstSettingsDialog::okStoreCannotBeSaved() {
    QFETCH(bool, newDevice);
    Setup s;
    s.rig.engine.runStartup();
    QVERIFY(s.rig.comm.isOpen());
    const QStringList before = snapshot(s.rig.store);
    const QString device = s.rig.comm.devicePath();
    const qint32 rate = s.rig.comm.baudRate();
    s.show();
    QTest::keyClicks(s.box("txtcallout"), "5");
    // Picks a rate that differs from the present one, whichever that is, so that the comparisons
    // with "rate" below can tell whether the port was touched.
    QTest::mouseClick(child<QRadioButton>(s.dlg.get(), rate == 2400 ? "Baud48" : "Baud24"), Qt::LeftButton);
    if (newDevice) s.typeDevice(s.second.slavePath());

    // The store's folder replaced by a file: not even root can save there.
    const QString folder = s.rig.dir.path();
    const QString aside = folder + ".aside";
    // The folder is moved aside whole, so the settings file survives untouched and can be put back
    // by one rename.
    QVERIFY(QFile::rename(folder, aside));
    bool blocked = true;
    // Called once by the test and once more by the guard. The flag lets the first call do the work
    // and turns the second into nothing.
    const auto unblock = [&] {
        if (!std::exchange(blocked, false)) return;
        QFile::remove(folder);
        QFile::rename(aside, folder);
    };
    // If a check fails in between, this still puts the folder back. It is declared after the
    // Setup, so it runs before the rig is destroyed.
    const auto guard = qScopeGuard(unblock);
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);

    QCOMPARE(s.rig.messages.shown.size(), 1);
    const Message shown = s.rig.messages.shown.first();
    const QString start = "The settings cannot be saved in " + s.rig.storePath() + ": ";
    // The closing sentence with its full stop and space is 22 characters long. A text longer than
    // the start plus 22 therefore has something between the two: the reason for the failure.
    QVERIFY2(shown.text.startsWith(start) && shown.text.endsWith(". Nothing was changed.") &&
                 shown.text.size() > start.size() + 22,
             qPrintable(shown.text));
    QCOMPARE(shown.icon, Message::Exclamation);
    QVERIFY(s.dlg->isVisible());
    QVERIFY(s.rig.live.loaded());
    QCOMPARE(s.rig.live.get().callOut, QString("2105"));
    QCOMPARE(snapshot(s.rig.store), before);
    QCOMPARE(s.rig.store.portDevice(1), device);
    // Together with the device and rate below, this shows that a failed save leaves the port as it
    // was, including in the row that asked for another device.
    QVERIFY(s.rig.comm.isOpen());
    QCOMPARE(s.rig.comm.devicePath(), device);
    QCOMPARE(s.rig.comm.baudRate(), rate);

    // With the folder back, the same OK saves it all.
    unblock();
    // The refusal is cleared away, so the check after the second OK sees only new messages.
    s.rig.messages.shown.clear();
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QVERIFY2(s.rig.messages.shown.isEmpty(), qPrintable(s.rig.messages.shown.value(0).text));
    QVERIFY(!s.dlg->isVisible());
    // Read through a new store object, which has to take the value from the file and not from what
    // the rig's store holds in memory.
    QCOMPARE(SettingsStore(s.rig.storePath()).read("callout"), QString("2105"));
    QCOMPARE(s.rig.comm.devicePath(), newDevice ? s.second.slavePath() : device);
    QVERIFY(s.rig.comm.baudRate() != rate);
}

// Each number box with the title of its frame, which the message has to quote so that the user can
// find the box.
void TstSettingsDialog::okEmptyBox_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("caption");
    QTest::newRow("call-out") << "txtcallout"
                              << "Call Out Delay(Secs.)";
    QTest::newRow("page") << "txtpage"
                          << "Page Secs.";
    QTest::newRow("grace") << "txtgrace"
                           << "Grace Period(Mins.)";
    QTest::newRow("number") << "txtnumber"
                            << "Number";
    QTest::newRow("transmit number") << "txtresp"
                                     << "Transmit Number";
    QTest::newRow("hang-up") << "txtphhangup"
                             << "Phone Hangup Secs.";
}

// The modem's set-up line is not filtered while it is typed. It is judged as a whole on OK, as
// half a command cannot be told from a wrong one.
void TstSettingsDialog::modemSetUp() {
    Setup s;
    QVERIFY(s.rig.comm.open());
    s.show();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    auto *frame = child<QGroupBox>(s.dlg.get(), "frinit");
    QCOMPARE(frame->title(), QString("Modem Set-up"));
    QLineEdit *init = s.box("txtinit");
    auto *callerId = child<QCheckBox>(s.dlg.get(), "chkcallerid");
    QVERIFY(frame->isAncestorOf(init));
    QVERIFY(child<QWidget>(s.dlg.get(), "tabmodem")->isAncestorOf(frame));
    QVERIFY(child<QWidget>(s.dlg.get(), "tabcallerid")->isAncestorOf(callerId));
    QCOMPARE(callerId->text(), QString("Caller ID"));
    QVERIFY(init->text().isEmpty() && !callerId->isChecked());

    // Any character may be typed; the rule is judged on OK.
    const QStringList before = snapshot(s.rig.store);
    init->setFocus();
    QTest::keyClicks(init, "ATS0=1");
    QVERIFY(s.rig.messages.shown.isEmpty());
    QTest::mouseClick(callerId, Qt::LeftButton);
    // The focus is moved off the box first, so finding it back there after the refusal shows that
    // the dialog put it there.
    child<QPushButton>(s.dlg.get(), "OKButton")->setFocus();
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QCOMPARE(s.rig.messages.shown.size(), 1);
    // The message names the refused command without the "AT" in front: "ATS0=1" is reported as
    // "S0=1".
    QCOMPARE(s.rig.messages.shown.first().text, texts::initRefused(InitProblem::NotAllowed, QStringLiteral("S0=1")));
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(QApplication::focusWidget(), init);
    QCOMPARE(snapshot(s.rig.store), before);
    // Checked apart because "init" is not among the snapshot's keys.
    QVERIFY(!s.rig.store.contains("init"));

    s.clear(init);
    // The same register is accepted when set to 0. The caller ID box is still ticked from the
    // refused attempt, and this OK saves it as well.
    QTest::keyClicks(init, "AT&F E1 V1 Q0 X4 &D2 S0=0");
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.rig.store.read("init"), QString("AT&F E1 V1 Q0 X4 &D2 S0=0"));
    QCOMPARE(s.rig.store.read("callerid"), QString("1"));
    s.dlg->showSettings();
    QCOMPARE(init->text(), QString("AT&F E1 V1 Q0 X4 &D2 S0=0"));
    QVERIFY(callerId->isChecked());
}

void TstSettingsDialog::whomToPage() {
    Setup s;
    QVERIFY(s.rig.comm.open());
    s.show();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    QCOMPARE(child<QGroupBox>(s.dlg.get(), "frignore")->title(), QString("Never page for"));
    QCOMPARE(child<QGroupBox>(s.dlg.get(), "fronly")->title(), QString("Page only for"));
    QLineEdit *ignore = s.box("txtignore");
    QLineEdit *only = s.box("txtonly");
    ignore->setFocus();
    // Digits, "+", "*", ",", "-" and spaces; nothing else goes in.
    QTest::keyClicks(ignore, "+44 7700-900123, 555*x;a");
    // Only the x, the semicolon and the a were dropped. Unlike the number boxes, this one refuses
    // them without a message, as the check further down confirms.
    QCOMPARE(ignore->text(), QString("+44 7700-900123, 555*"));
    only->setFocus();
    QTest::keyClicks(only, "5551234");
    // A country by its name; its two letters are what is stored.
    auto *region = child<QComboBox>(s.dlg.get(), "cmbregion");
    QCOMPARE(region->currentIndex(), 0);  // empty: the language setting's
    const int gb = region->findData("GB");
    QVERIFY(gb > 0);
    QVERIFY2(region->itemText(gb).startsWith("United Kingdom"), qPrintable(region->itemText(gb)));
    region->setFocus();
    // Set to the entry before, then moved by a key, so that the change reaches the dialog as a
    // choice by the user. Setting the index alone does not send Qt's signal for that.
    region->setCurrentIndex(gb - 1);
    QTest::keyClick(region, Qt::Key_Down);
    QCOMPARE(region->currentData().toString(), QString("GB"));
    QLineEdit *phoneBook = s.box("txtphonebook");
    QVERIFY(!phoneBook->placeholderText().isEmpty() && !ignore->placeholderText().isEmpty() &&
            !only->placeholderText().isEmpty());
    phoneBook->setFocus();
    // The path is typed and need not exist; neither the box nor OK complains.
    QTest::keyClicks(phoneBook, "/home/jane/contacts.vcf");
    QVERIFY(s.rig.messages.shown.isEmpty());
    // Browse: a file chosen in the file dialog goes into the box.
    QTemporaryDir books;
    const QString chosen = books.filePath("friends.vcf");
    // The file must exist, or the file dialog might not accept it as chosen.
    QVERIFY(QFile(chosen).open(QIODevice::WriteOnly));
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "cmdphonebook"), Qt::LeftButton);
    auto *chooser = s.dlg->findChild<QFileDialog *>("dlgphonebook");
    QVERIFY(chooser && chooser->isVisible());
    QVERIFY(s.dlg->isVisible());  // no loop of its own: this line runs while it is open
    chooser->selectFile(chosen);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(chooser, "accept");
    QCOMPARE(phoneBook->text(), chosen);
    QCOMPARE(s.rig.live.get().phoneBook, chosen);
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "cmdphonebook"), Qt::LeftButton);
    // Cancelling the file dialog leaves the box with the path chosen before.
    s.dlg->findChild<QFileDialog *>("dlgphonebook")->reject();
    QCOMPARE(phoneBook->text(), chosen);
    phoneBook->clear();
    QTest::keyClicks(phoneBook, "/home/jane/contacts.vcf");
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.rig.store.read("ignore"), QString("+44 7700-900123, 555*"));
    QCOMPARE(s.rig.store.read("only"), QString("5551234"));
    QCOMPARE(s.rig.store.read("region"), QString("GB"));
    QCOMPARE(s.rig.store.read("phonebook"), QString("/home/jane/contacts.vcf"));
}

// The three desktop options, and the autostart entry that goes with one of them: left alone,
// written, removed, and impossible to write.
void TstSettingsDialog::desktopOptions() {
    // The autostart folder is the test's own.
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Done before the dialog is made or any entry is touched, so the test works in a temporary
    // folder and not in the user's own configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", oldConfig); });
    const QString entry = config.filePath("autostart/klaxor.desktop");
    // Confirms that the variable has taken effect before the test goes on to create and delete
    // files at this path.
    QCOMPARE(autostartPath(), entry);

    Setup s;
    QVERIFY(s.rig.comm.open());
    s.show();
    auto *notify = child<QCheckBox>(s.dlg.get(), "chknotify");
    auto *autostart = child<QCheckBox>(s.dlg.get(), "chkautostart");
    auto *closeToTray = child<QCheckBox>(s.dlg.get(), "chkclosetotray");
    QCOMPARE(autostart->text(), QString("Start at login"));
    QCOMPARE(closeToTray->text(), QString("Keep running in the tray when the window is closed"));
    QVERIFY(notify->isChecked() && !autostart->isChecked() && !closeToTray->isChecked());
    // OK on the defaults adds neither key, and leaves an entry it did not write.
    QDir().mkpath(config.filePath("autostart"));
    // Stands for an entry made by someone else. With the option untouched, OK must neither rewrite
    // nor delete it.
    QFile foreign(entry);
    QVERIFY(foreign.open(QIODevice::WriteOnly) && foreign.write("[Desktop Entry]\n") > 0);
    foreign.close();
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QVERIFY(!s.dlg->isVisible());
    QVERIFY(!s.rig.store.contains("notify") && !s.rig.store.contains("autostart") &&
            !s.rig.store.contains("closetotray"));
    QVERIFY(QFile::exists(entry));
    // Taken away so that the entry found further down can only have been written by the dialog.
    QVERIFY(QFile::remove(entry));

    s.dlg->showSettings();
    // Notify starts ticked and the other two unticked, so the three clicks store 0, 1 and 1.
    QTest::mouseClick(notify, Qt::LeftButton);
    QTest::mouseClick(autostart, Qt::LeftButton);
    QTest::mouseClick(closeToTray, Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.rig.store.read("notify"), QString("0"));
    QCOMPARE(s.rig.store.read("autostart"), QString("1"));
    QCOMPARE(s.rig.store.read("closetotray"), QString("1"));
    QFile written(entry);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    // This program, on the dialog's own settings folder.
    QVERIFY2(text.contains("\nExec=" + QFile::encodeName(QCoreApplication::applicationFilePath()) + " --settings " +
                           QFile::encodeName(s.rig.dir.path()) + "\n"),
             text.constData());
    QVERIFY(s.rig.messages.shown.isEmpty());

    s.dlg->showSettings();
    QVERIFY(!notify->isChecked() && autostart->isChecked() && closeToTray->isChecked());
    // Unticking does two things on OK: the store gets "0" rather than losing the key, and the
    // entry file is deleted.
    QTest::mouseClick(autostart, Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    QCOMPARE(s.rig.store.read("autostart"), QString("0"));
    QVERIFY(!QFile::exists(entry));

    // An entry that cannot be written is said, once the settings are saved.
    QVERIFY(QFile::remove(config.filePath("autostart")) || QDir(config.filePath("autostart")).removeRecursively());
    // A plain file where the folder should be makes it impossible to create the entry, whatever
    // the user's rights.
    QFile blocker(config.filePath("autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    s.dlg->showSettings();
    QTest::mouseClick(autostart, Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);
    // Unlike a store that cannot be saved, this failure does not keep the dialog open: the setting
    // is stored as "1", and the one message names the entry that is missing.
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.rig.store.read("autostart"), QString("1"));
    QCOMPARE(s.rig.messages.shown.size(), 1);
    QVERIFY(s.rig.messages.shown[0].text.contains(entry));
}

// Runs with each number box emptied in turn. The check for empty boxes must come before anything
// is changed, so a new rate is chosen too, as a trace that would show if OK had gone further.
void TstSettingsDialog::okEmptyBox() {
    QFETCH(QString, box);
    QFETCH(QString, caption);
    Setup s;
    QVERIFY(s.rig.comm.open());
    const QStringList before = snapshot(s.rig.store);
    s.show();
    QVERIFY(QTest::qWaitForWindowActive(s.dlg.get()));
    const qint32 rate = s.rig.comm.baudRate();
    QTest::mouseClick(child<QRadioButton>(s.dlg.get(), "Baud24"), Qt::LeftButton);
    // Emptied by keys, so the record holds the empty text as well as the box.
    s.clear(s.box(box));
    // Moves the focus away, so that the check below sees the dialog bring it back to the empty
    // box.
    child<QPushButton>(s.dlg.get(), "OKButton")->setFocus();
    QTest::mouseClick(child<QPushButton>(s.dlg.get(), "OKButton"), Qt::LeftButton);

    QCOMPARE(s.rig.messages.shown.size(), 1);
    const Message m = s.rig.messages.shown.first();
    QVERIFY2(m.text.contains('"' + caption + '"'), qPrintable(m.text));
    QCOMPARE(m.title, QString("Klaxor! 1.5"));
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(QApplication::focusWidget(), s.box(box));  // back to the box to fill in
    QCOMPARE(snapshot(s.rig.store), before);
    QCOMPARE(s.rig.comm.baudRate(), rate);  // refused before the speed step
    // Index 3 is "Baud24": the refused OK leaves the chosen rate in the record, although the port
    // still runs at the old one.
    QVERIFY(s.rig.live.get().baudChecked[3]);
}

// The five ways to leave the dialog, as a number for the switch in the test. Only OK and Enter
// save.
void TstSettingsDialog::closing_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("saved");
    QTest::newRow("OK") << 0 << true;
    QTest::newRow("Enter in a box") << 1 << true;
    QTest::newRow("Cancel") << 2 << false;
    QTest::newRow("Esc in a box") << 3 << false;
    QTest::newRow("window closed") << 4 << false;
}

// Makes the same three edits in each row, then leaves by the row's way. The dialog must be gone,
// the record dropped and the port still open in either case; whether the edits reach the store and
// the port is what differs.
void TstSettingsDialog::closing() {
    QFETCH(int, how);
    QFETCH(bool, saved);
    Setup s;
    QVERIFY(s.rig.comm.open());
    const qint32 rate = s.rig.comm.baudRate();
    const QStringList before = snapshot(s.rig.store);
    s.show();
    SettingsDialog &d = *s.dlg;
    child<QLineEdit>(&d, "txtgrace")->setFocus();
    // Typed after the default 10, which makes 105.
    QTest::keyClicks(child<QLineEdit>(&d, "txtgrace"), "5");
    QTest::mouseClick(child<QRadioButton>(&d, "Baud24"), Qt::LeftButton);
    // Ticking the phone also takes the # sign off, so a save has to write both keys, and a cancel
    // has to bring both back.
    QTest::mouseClick(child<QCheckBox>(&d, "chkphone"), Qt::LeftButton);
    // The clicks may have moved the focus, and two of the ways out are keys pressed in this box.
    child<QLineEdit>(&d, "txtgrace")->setFocus();
    switch (how) {
    case 0: QTest::mouseClick(child<QPushButton>(&d, "OKButton"), Qt::LeftButton); break;
    case 1: QTest::keyClick(child<QLineEdit>(&d, "txtgrace"), Qt::Key_Return); break;
    case 2: QTest::mouseClick(child<QPushButton>(&d, "CancelButton"), Qt::LeftButton); break;
    case 3: QTest::keyClick(child<QLineEdit>(&d, "txtgrace"), Qt::Key_Escape); break;
    // The window's own close button must act like Cancel, not like OK.
    case 4: QVERIFY(d.close()); break;
    }
    QVERIFY(!d.isVisible());
    QVERIFY(s.rig.messages.shown.isEmpty());
    QVERIFY(!s.rig.live.loaded());
    QVERIFY(s.rig.comm.isOpen());
    QCOMPARE(s.rig.comm.portNumber(), 1);

    // The record was dropped on closing, so this loads it again; its values show what a later
    // showing would start from.
    const LiveSettings &next = s.rig.live.get();  // reloaded from the store
    if (saved) {
        QCOMPARE(s.rig.store.read("grace"), QString("105"));
        QCOMPARE(s.rig.store.read("baudrate"), QString("2400"));
        QCOMPARE(s.rig.store.read("phone"), QString("1"));
        QCOMPARE(s.rig.store.read("pound"), QString("0"));
        QCOMPARE(s.rig.comm.baudRate(), 2400);
        QCOMPARE(next.graceMinutes, QString("105"));
    } else {
        // Cancelled edits leave no trace: not in the store, not in the port's rate, and not in the
        // record just loaded.
        QCOMPARE(snapshot(s.rig.store), before);
        QCOMPARE(s.rig.comm.baudRate(), rate);
        QCOMPARE(next.graceMinutes, QString("10"));
        QCOMPARE(next.baudRate, QString("1200"));
        QCOMPARE(next.pound, 1);
    }
}

// Supplies a main() with a QApplication, which the widgets need. The include after it brings in
// the meta-object code, since a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TstSettingsDialog)
#include "tst_settingsdialog.moc"
