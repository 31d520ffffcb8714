#include "messagebox.h"

#include <QMessageBox>

namespace klaxor {

void WidgetMessages::show(const Message &message, std::function<void()> closed) {
    auto *box = new QMessageBox(message.icon == Message::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                                message.title, message.text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (closed) QObject::connect(box, &QDialog::finished, box, [closed] { closed(); });
    // open(), not exec(): the clock and the modem go on while it is shown.
    box->open();
}

}  // namespace klaxor
