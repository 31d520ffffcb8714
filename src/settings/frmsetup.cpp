/*
 * Builds the settings dialog and ties its controls to the live record reached through the holder.
 * A click or edit changes the record first; for buttons and check boxes fill() then redraws the
 * controls from it, so the record decides what is shown. OK hands the record to setupOk() and
 * closes only when that reports it saved, while reject() discards it. The constructor must not
 * call holder_.get(), which would load the record before the dialog is wanted; showSettings() does
 * that through fill().
 */
#include "frmsetup.h"

#include "core/messages.h"
#include "settings/livesettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <limits>

namespace klaxor {

namespace {

// Ties a field's identity to its box and to the record's text, as member pointers, so one table
// serves any dialog and record.
struct TextField {
    SetupField field;
    QLineEdit *FrmSetup::*box;
    QString LiveSettings::*text;
};

// The wiring, fill(), box() and the key filter all walk this table; a text box left out of it
// would be neither shown nor stored.
constexpr TextField kTextFields[] = {
    {SetupField::Callout, &FrmSetup::txtcallout, &LiveSettings::txtcallout},
    {SetupField::Page, &FrmSetup::txtpage, &LiveSettings::txtpage},
    {SetupField::Grace, &FrmSetup::txtgrace, &LiveSettings::txtgrace},
    {SetupField::Number, &FrmSetup::txtnumber, &LiveSettings::txtnumber},
    {SetupField::Transnum, &FrmSetup::txtresp, &LiveSettings::txtresp},
    {SetupField::Hangup, &FrmSetup::txtphhangup, &LiveSettings::txtphhangup},
};

// Returns the widget it was given, so that creating, naming and assigning fit in one expression.
template <class W>
W *named(W *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QGroupBox *group(QWidget *parent, const char *name, const QString &title) {
    return named(new QGroupBox(title, parent), name);
}

// A framed text box, as the dialog has six of them.
QLineEdit *textIn(QGroupBox *frame, const char *name) {
    auto *edit = named(new QLineEdit(frame), name);
    // QLineEdit otherwise stops at 32767 characters and would cut a longer stored text, which
    // fill() would then find different each time.
    edit->setMaxLength(std::numeric_limits<int>::max());
    (new QVBoxLayout(frame))->addWidget(edit);
    return edit;
}

}  // namespace

FrmSetup::FrmSetup(LiveSettingsHolder &holder, MSComm &comm, Messages &messages, QWidget *parent)
    : QDialog(parent), holder_(holder), comm_(comm), messages_(messages) {
    setObjectName(QStringLiteral("frmsetup"));
    setWindowTitle(QStringLiteral("Klaxor! 1.5 Settings"));
    // With CustomizeWindowHint the window gets just the buttons listed, so there is no maximize
    // button on a dialog of fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(false);

    Frame1 = group(this, "Frame1", QStringLiteral("&Baud Rate"));
    auto *baudGrid = new QGridLayout(Frame1);
    static const char *const baudNames[] = {"Baud3", "Baud6", "Baud12", "Baud24", "Baud48", "Baud96"};
    for (int i = 0; i < int(baud.size()); ++i) {
        baud[i] = named(new QRadioButton(QString::number(LiveSettings::kBaudRates[i]), Frame1), baudNames[i]);
        // Three to a row: index 4, Baud48, lands in row 1, column 1.
        baudGrid->addWidget(baud[i], i / 3, i % 3);
    }
    // Second names for the same buttons, not further widgets.
    Baud3 = baud[0], Baud6 = baud[1], Baud12 = baud[2], Baud24 = baud[3], Baud48 = baud[4], Baud96 = baud[5];

    Frame6 = group(this, "Frame6", QStringLiteral("&Com Port"));
    auto *portGrid = new QGridLayout(Frame6);
    static const char *const portNames[] = {"", "ComPort1", "ComPort2", "ComPort3", "ComPort4"};
    // Starts at 1, leaving element 0 null, so loops over ComPort must skip it. Com3 lands in row
    // 1, column 0.
    for (int i = 1; i < int(ComPort.size()); ++i) {
        ComPort[i] = named(new QRadioButton(QStringLiteral("Com%1").arg(i), Frame6), portNames[i]);
        portGrid->addWidget(ComPort[i], (i - 1) / 2, (i - 1) % 2);
    }

    frtransmit = group(this, "frtransmit", QStringLiteral("Transmit..."));
    cmbtransmit = named(new QComboBox(frtransmit), "cmbtransmit");
    // The entries are fixed; getting the record here would load it too early.
    cmbtransmit->addItems(LiveSettings{}.transmitEntries);
    (new QVBoxLayout(frtransmit))->addWidget(cmbtransmit);

    frcallout = group(this, "frcallout", QStringLiteral("Call Out Delay(Secs.)"));
    txtcallout = textIn(frcallout, "txtcallout");
    frpage = group(this, "frpage", QStringLiteral("Page Secs."));
    txtpage = textIn(frpage, "txtpage");
    frgrace = group(this, "frgrace", QStringLiteral("Grace Period(Mins.)"));
    txtgrace = textIn(frgrace, "txtgrace");
    Frame2 = group(this, "Frame2", QStringLiteral("Number"));
    txtnumber = textIn(Frame2, "txtnumber");
    frtransnum = group(this, "frtransnum", QStringLiteral("Transmit Number"));
    txtresp = textIn(frtransnum, "txtresp");
    frphone = group(this, "frphone", QStringLiteral("Phone Hangup Secs."));
    txtphhangup = textIn(frphone, "txtphhangup");

    chkpound = named(new QCheckBox(QStringLiteral("Use # Sign"), this), "chkpound");
    chkphone = named(new QCheckBox(QStringLiteral("Using Phone"), this), "chkphone");

    OKButton = named(new QPushButton(QStringLiteral("OK"), this), "OKButton");
    // Lets Enter in a text box press OK, which is why eventFilter() lets that key through.
    OKButton->setDefault(true);
    CancelButton = named(new QPushButton(QStringLiteral("Cancel"), this), "CancelButton");

    // Measured below with the style and fonts the dialog will show.
    ensurePolished();

    // Three equal columns: the options on top, then the boxes by topic.
    auto *grid = new QGridLayout;
    grid->addWidget(Frame1, 0, 0, 1, 2);
    grid->addWidget(Frame6, 0, 2);
    grid->addWidget(frcallout, 1, 0);
    grid->addWidget(frpage, 1, 1);
    grid->addWidget(frgrace, 1, 2);
    grid->addWidget(Frame2, 2, 0);
    grid->addWidget(frtransmit, 2, 1);
    grid->addWidget(frtransnum, 2, 2);
    // The check boxes stand on the line of the hang-up box beside them,
    // starting where the framed boxes start.
    const QMargins frame = frphone->contentsMargins() + frphone->layout()->contentsMargins();
    for (auto [check, c] : {std::pair{chkpound, 0}, std::pair{chkphone, 1}}) {
        auto *cell = new QWidget(this);
        auto *line = new QVBoxLayout(cell);
        // Half the difference in height centres the check box on the text box: 24 against 18
        // pixels lifts it by 3. A taller check box is not lowered, as the lift is held at 0 or
        // more.
        const int lift = (txtphhangup->sizeHint().height() - check->sizeHint().height()) / 2;
        line->setContentsMargins(frame.left(), 0, 0, frame.bottom() + std::max(lift, 0));
        // Takes up the spare height above, so the check box rests on the bottom margin just worked
        // out.
        line->addStretch();
        line->addWidget(check);
        grid->addWidget(cell, 3, c);
    }
    grid->addWidget(frphone, 3, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);

    auto *top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
    top->addLayout(buttons);
    // Keeps the dialog at its size hint, so the user cannot resize it and the column widths below
    // settle its width.
    top->setSizeConstraint(QLayout::SetFixedSize);

    // Equal columns; the spacing is known once the grid sits in the dialog.
    int column = 0;
    // Frame1 is left out because it spans two columns and is measured separately.
    for (QGroupBox *g : {frcallout, frpage, frgrace, Frame2, frtransmit, frtransnum, frphone, Frame6})
        column = std::max(column, g->sizeHint().expandedTo(g->minimumSizeHint()).width());
    const int baudWidth = Frame1->sizeHint().expandedTo(Frame1->minimumSizeHint()).width();
    // Two columns and the gap between them must hold Frame1, so the half is rounded up: 205 wide
    // with a gap of 6 gives 100, and 100 + 6 + 100 is enough.
    column = std::max(column, (baudWidth - grid->horizontalSpacing() + 1) / 2);
    for (int c = 0; c < 3; ++c) grid->setColumnMinimumWidth(c, column);

    // Each option is its own tab stop, in the order the dialog has always had.
    QWidget *order[] = {OKButton,   CancelButton, Baud3,      Baud6,       Baud12,     Baud24,    Baud48,
                        Baud96,     ComPort[2],   ComPort[3], ComPort[4],  ComPort[1], txtcallout, txtpage,
                        txtgrace,   cmbtransmit,  txtnumber,  chkpound,    txtresp,    chkphone,  txtphhangup};
    // Each call places one widget right after the one before it, so the chain has to be built from
    // the front.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // Exclusive groups would take one tab stop each; the record keeps the
    // options exclusive instead, and the buttons only show it.
    for (int i = 0; i < int(baud.size()); ++i) {
        baud[i]->setAutoExclusive(false);
        // clicked comes from the user and not from setChecked(), so fill() cannot set this off
        // again. Clicking the option already chosen would uncheck it, as the button is not
        // exclusive; fill() puts the mark back.
        connect(baud[i], &QAbstractButton::clicked, this, [this, i] {
            holder_.get().checkBaud(i);
            fill();
        });
    }
    for (int i = 1; i < int(ComPort.size()); ++i) {
        ComPort[i]->setAutoExclusive(false);
        connect(ComPort[i], &QAbstractButton::clicked, this, [this, i] {
            holder_.get().checkComPort(i);
            fill();
        });
    }
    // Setting this may clear the other check box in the record, so fill() has to redraw both.
    connect(chkpound, &QAbstractButton::clicked, this, [this](bool on) {
        holder_.get().setPound(on ? 1 : 0);
        fill();
    });
    connect(chkphone, &QAbstractButton::clicked, this, [this](bool on) {
        holder_.get().setPhone(on ? 1 : 0);
        fill();
    });
    // Unlike clicked, this signal also fires when code changes the index, hence the filling_ test.
    // It is connected after the entries were added, since adding the first one changes the index
    // too.
    connect(cmbtransmit, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_) holder_.get().selectTransmit(index);
    });
    for (const TextField &f : kTextFields) {
        QLineEdit *edit = this->*f.box;
        // The filter sees each key before the box does and can keep it from being typed.
        edit->installEventFilter(this);
        // textEdited is not sent for setText(), so filling a box does not write back to the
        // record.
        connect(edit, &QLineEdit::textEdited, this, [this, text = f.text](const QString &t) { holder_.get().*text = t; });
    }

    connect(OKButton, &QPushButton::clicked, this, &FrmSetup::ok);
    connect(CancelButton, &QPushButton::clicked, this, &FrmSetup::reject);
}

FrmSetup::~FrmSetup() = default;

// Gives null for a field that has no text box, which ok() tests for.
QLineEdit *FrmSetup::box(SetupField field) const {
    for (const TextField &f : kTextFields)
        if (f.field == field) return this->*f.box;
    return nullptr;
}

// Redraws every control from the record, loading it if there is none yet. filling_ must be set
// around the whole of it, so the combo box does not report the change as the user's choice.
void FrmSetup::fill() {
    const LiveSettings &live = holder_.get();
    filling_ = true;
    for (int i = 0; i < int(baud.size()); ++i) baud[i]->setChecked(live.baud[i]);
    for (int i = 1; i < int(ComPort.size()); ++i) ComPort[i]->setChecked(live.comPort[i]);
    chkpound->setChecked(live.chkpound != 0);
    chkphone->setChecked(live.chkphone != 0);
    // An index of -1, meaning no method is chosen, leaves the combo box blank.
    if (cmbtransmit->currentIndex() != live.transmitIndex) cmbtransmit->setCurrentIndex(live.transmitIndex);
    // Only changed texts are set, so a click elsewhere keeps the cursor and undo.
    for (const TextField &f : kTextFields)
        if ((this->*f.box)->text() != live.*f.text) (this->*f.box)->setText(live.*f.text);
    filling_ = false;
}

void FrmSetup::showSettings() {
    // Read before show(), so OK takes the focus only when the dialog opens; one already open keeps
    // the focus where the user left it.
    const bool shown = isVisible();
    fill();
    show();
    if (!shown) OKButton->setFocus(Qt::OtherFocusReason);
    raise();
    activateWindow();
}

// On any outcome but Saved the dialog stays open with its edits and shows the message. Closing
// goes through accept(), because reject() would discard.
void FrmSetup::ok() {
    const OkOutcome outcome = setupOk(holder_, comm_);
    if (outcome.result == OkOutcome::Saved) {
        QDialog::accept();  // the record is already saved and discarded
        return;
    }
    // Stays empty when the outcome names no field, so the focus is then left alone.
    std::function<void()> closed;
    if (outcome.field)
        if (QLineEdit *empty = box(*outcome.field)) closed = [empty] { empty->setFocus(Qt::OtherFocusReason); };
    messages_.show(outcome.message, closed);
}

// Edits reach the shared record as they are made, so hiding the dialog alone would leave them
// there for the next reader.
void FrmSetup::reject() {
    holder_.discard();
    QDialog::reject();
}

// Passes the characters typed in the text boxes to filterKey(). Returning true swallows the key,
// and false lets the box have it.
bool FrmSetup::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Arrows, Shift and other keys without text have no character to judge.
    if (key->text().isEmpty()) return false;
    // These keys do carry a text, such as a carriage return or tab, and would otherwise be judged
    // as typed characters. Backspace is not among them, so it does reach filterKey().
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:   // presses OK
    case Qt::Key_Escape:  // presses Cancel
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:  // edits, but types no character
        return false;
    default: break;
    }
    for (const TextField &f : kTextFields) {
        if (this->*f.box != watched) continue;
        // Only the first UTF-16 unit of the key's text is judged.
        if (const std::optional<Message> refused = filterKey(f.field, key->text().at(0).unicode())) {
            messages_.show(*refused);
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace klaxor
