#include "setupactions.h"

#include "modem/mscomm.h"
#include "settings/livesettings.h"
#include "settings/store.h"

namespace klaxor {

namespace texts {
const QString onlyNumbers = QStringLiteral("Sorry. Only numbers are allowed here.");
const QString onlyNumbersNoZero = QStringLiteral("Sorry. Only numbers are allowed here, except zero.");
const QString portRefused =
    QStringLiteral("Sorry! The port you are trying to set is either in use or does not exist on your system!");
const QString rateRefused = QStringLiteral("Sorry! Your modem does not support this baud rate!");
}  // namespace texts

QString fieldCaption(SetupField field) {
    switch (field) {
    case SetupField::Callout: return QStringLiteral("Call Out Delay(Secs.)");
    case SetupField::Page: return QStringLiteral("Page Secs.");
    case SetupField::Grace: return QStringLiteral("Grace Period(Mins.)");
    case SetupField::Number: return QStringLiteral("Number");
    case SetupField::Transnum: return QStringLiteral("Transmit Number");
    case SetupField::Hangup: return QStringLiteral("Phone Hangup Secs.");
    }
    return {};
}

std::optional<Message> filterKey(SetupField field, int code) {
    const bool noZero = field == SetupField::Grace || field == SetupField::Hangup;
    if (code == 8 || code == 9 || code == 10) return std::nullopt;
    if (code >= (noZero ? '1' : '0') && code <= '9') return std::nullopt;
    return Message{noZero ? texts::onlyNumbersNoZero : texts::onlyNumbers, texts::title, Message::NoIcon};
}

OkOutcome setupOk(LiveSettingsHolder &holder, MSComm &comm) {
    LiveSettings &live = holder.get();
    const std::pair<SetupField, const QString *> fields[] = {
        {SetupField::Callout, &live.txtcallout}, {SetupField::Page, &live.txtpage},
        {SetupField::Grace, &live.txtgrace},     {SetupField::Number, &live.txtnumber},
        {SetupField::Transnum, &live.txtresp},   {SetupField::Hangup, &live.txtphhangup},
    };
    // An empty box would be saved and read back as nothing at all.
    for (const auto &[field, text] : fields)
        if (text->trimmed().isEmpty())
            return {OkOutcome::EmptyField,
                    {QStringLiteral("The box \"%1\" is empty. Please enter a number before pressing OK.")
                         .arg(fieldCaption(field)),
                     texts::title, Message::Exclamation},
                    field};

    const int old = comm.commPort();
    if (live.selport != old) {
        bool error = false;
        if (comm.portOpen()) comm.setPortOpen(false);
        if (!comm.setCommPort(live.selport)) error = true;
        if (!error && !comm.setPortOpen(true)) error = true;
        if (error) {
            comm.setCommPort(old);
            return {OkOutcome::PortRefused, {texts::portRefused, texts::title, Message::Exclamation}, {}};
        }
    }
    if (!comm.setSettings(live.selbaud))
        return {OkOutcome::RateRefused, {texts::rateRefused, texts::title, Message::Exclamation}, {}};

    editsettings(live, holder.store());
    holder.discard();
    return {};
}

}  // namespace klaxor
