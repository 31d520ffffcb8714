#include "messagebox.h"

#include <QMessageBox>

namespace klaxor {

void WidgetMessages::show(const Message &message, std::function<void()> closed) {
    const QString kind = message.title + QLatin1Char('\n') + message.text;
    if (QMessageBox *shown = open_.value(kind)) {
        // Three clicks on Test with the port closed are one box, not three.
        if (closed) QObject::connect(shown, &QDialog::finished, shown, [closed] { closed(); });
        shown->raise();
        shown->activateWindow();
        return;
    }
    auto *box = new QMessageBox(message.icon == Message::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                                message.title, message.text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    open_.insert(kind, box);
    QObject::connect(box, &QDialog::finished, box, [this, kind] { open_.remove(kind); });
    if (closed) QObject::connect(box, &QDialog::finished, box, [closed] { closed(); });
    // open(), not exec(): the clock and the modem go on while it is shown.
    box->open();
}

}  // namespace klaxor
