#include "setupactions.h"

#include "settings/autostart.h"
#include "settings/keys.h"
#include "settings/livesettings.h"
#include "settings/modemsetup.h"
#include "settings/store.h"
#include <QCollator>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace klaxor {

namespace texts {
QString onlyNumbers() {
    return QCoreApplication::translate("klaxor::SettingsDialog", "Sorry. Only numbers are allowed here.");
}
QString onlyNumbersNoZero() {
    return QCoreApplication::translate("klaxor::SettingsDialog", "Sorry. Only numbers are allowed here, except zero.");
}
QString portRefused() {
    return QCoreApplication::translate(
        "klaxor::SettingsDialog",
        "Sorry! The port you are trying to set is either in use or does not exist on your system!");
}
QString rateRefused() {
    return QCoreApplication::translate("klaxor::SettingsDialog", "Sorry! Your modem does not support this baud rate!");
}
QString saveFailed(const QString &problem) {
    return QCoreApplication::translate("klaxor::SettingsDialog", "%1 Nothing was changed.").arg(problem);
}
QString otherDevice() { return QCoreApplication::translate("klaxor::SettingsDialog", "Other..."); }
}  // namespace texts

QList<DeviceChoice> deviceChoices(const QList<SerialDevice> &present) {
    QList<DeviceChoice> choices;
    for (const SerialDevice &device : present) {
        const bool stable = !device.stablePath.isEmpty();
        QStringList details;
        // The short name is what the system's messages and tools call it.
        if (stable) details.append(QFileInfo(device.systemPath).fileName());
        if (!device.description.isEmpty()) details.append(device.description);
        if (!device.manufacturer.isEmpty() && !device.description.contains(device.manufacturer, Qt::CaseInsensitive))
            details.append(device.manufacturer);
        const QString path = stable ? device.stablePath : device.systemPath;
        const QString label = details.isEmpty() ? path
                                                : QCoreApplication::translate("klaxor::SettingsDialog", "%1 (%2)")
                                                      .arg(path, details.join(QStringLiteral(", ")));
        choices.append({path, device.systemPath, label});
    }
    QCollator order;
    order.setNumericMode(true);
    std::stable_sort(choices.begin(), choices.end(),
                     [&order](const DeviceChoice &a, const DeviceChoice &b) { return order(a.path, b.path); });
    return choices;
}

int deviceChoiceIndex(const QList<DeviceChoice> &choices, const QString &device) {
    const QString path = device.trimmed();
    if (path.isEmpty()) return -1;
    const QString resolved = QFileInfo(path).canonicalFilePath();
    for (int i = 0; i < choices.size(); ++i) {
        const DeviceChoice &c = choices[i];
        if (path == c.path || path == c.systemPath) return i;
        if (!resolved.isEmpty() &&
            (resolved == c.systemPath || resolved == QFileInfo(c.systemPath).canonicalFilePath()))
            return i;
    }
    return -1;
}

bool portChanges(const LiveSettings &live, const LineControl &line) {
    return live.port != line.portNumber() || live.device().trimmed() != line.devicePath();
}

QString fieldCaption(SetupField field) {
    switch (field) {
    case SetupField::Callout: return QCoreApplication::translate("klaxor::SettingsDialog", "Call Out Delay(Secs.)");
    case SetupField::Page: return QCoreApplication::translate("klaxor::SettingsDialog", "Page Secs.");
    case SetupField::Grace: return QCoreApplication::translate("klaxor::SettingsDialog", "Grace Period(Mins.)");
    case SetupField::Number: return QCoreApplication::translate("klaxor::SettingsDialog", "Number");
    case SetupField::Transnum: return QCoreApplication::translate("klaxor::SettingsDialog", "Transmit Number");
    case SetupField::Hangup: return QCoreApplication::translate("klaxor::SettingsDialog", "Phone Hangup Secs.");
    }
    return {};
}

QString &fieldText(LiveSettings &live, SetupField field) {
    switch (field) {
    case SetupField::Callout: return live.callOut;
    case SetupField::Page: return live.pageSeconds;
    case SetupField::Grace: return live.graceMinutes;
    case SetupField::Number: return live.number;
    case SetupField::Transnum: return live.transmitNumber;
    case SetupField::Hangup: break;
    }
    return live.phoneHangup;
}

std::optional<Message> filterText(SetupField field, QStringView text, QStringView after) {
    // The grace and hang-up values must not be zero: a "0" is refused where
    // it would lead the number, not as the second digit of "10".
    const bool noZero = field == SetupField::Grace || field == SetupField::Hangup;
    const bool leadingZero = noZero && after.startsWith(QLatin1Char('0'));
    const bool accepted = std::all_of(text.begin(), text.end(), [leadingZero](QChar c) {
        const char16_t code = c.unicode();
        if (code == 8 || code == 9 || code == 10) return true;
        return code >= (leadingZero ? u'1' : u'0') && code <= u'9';
    });
    if (accepted) return std::nullopt;
    return Message{noZero ? texts::onlyNumbersNoZero() : texts::onlyNumbers(), texts::title(), Message::NoIcon};
}

OkOutcome setupOk(LiveSettingsHolder &holder, LineControl &line) {
    LiveSettings &live = holder.get();
    // An empty box would be saved and read back as nothing at all.
    for (const SetupField field : kSetupFields)
        if (fieldText(live, field).trimmed().isEmpty())
            return {OkOutcome::EmptyField,
                    {QCoreApplication::translate("klaxor::SettingsDialog",
                                                 "The box \"%1\" is empty. Please enter a number before pressing OK.")
                         .arg(fieldCaption(field)),
                     texts::title(), Message::Exclamation},
                    field};

    // The numbers as the store's reader takes them: what it would not use is
    // not saved.
    for (const auto &[field, key] : {std::pair{SetupField::Callout, &keys::callout},
                                     {SetupField::Page, &keys::pagesecs},
                                     {SetupField::Grace, &keys::grace},
                                     {SetupField::Hangup, &keys::hangup}})
        if (key->outOfRange(fieldText(live, field)))
            return {OkOutcome::OutOfRange,
                    {QCoreApplication::translate("klaxor::SettingsDialog",
                                                 "The box \"%1\" holds %2. Please enter a number from %3 to %4 "
                                                 "before pressing OK.")
                         .arg(fieldCaption(field), fieldText(live, field).trimmed())
                         .arg(key->min)
                         .arg(key->max),
                     texts::title(), Message::Exclamation},
                    field};

    if (const InitCheck check = checkInit(live.modemInit); check.problem != InitProblem::None)
        return {OkOutcome::InitRefused, {texts::initRefused(check), texts::title(), Message::Exclamation}, {}};

    // Nothing changes, the port included, where the settings cannot be kept.
    SettingsStore &store = holder.store();
    if (!store.canCommit())
        return {
            OkOutcome::SaveFailed, {texts::saveFailed(store.errorString()), texts::title(), Message::Exclamation}, {}};

    const int oldPort = line.portNumber();
    const QString oldDevice = line.devicePath();
    const QString device = live.device().trimmed();
    bool opened = false;
    if (portChanges(live, line)) {
        if (!line.switchPort(live.port, device))
            return {OkOutcome::PortRefused, {texts::portRefused(), texts::title(), Message::Exclamation}, {}};
        opened = true;
    }
    if (!line.setBaudRate(live.baudRate))
        return {OkOutcome::RateRefused, {texts::rateRefused(), texts::title(), Message::Exclamation}, {}};

    const bool wasAutostart = keys::autostart.integerOr(store.read(keys::autostart.key())) == 1;
    // Committed with the rest, in the one save below.
    if (opened && device != store.portDevice(live.port)) store.writePortDevice(live.port, device);
    if (!saveSettings(live, store)) {
        const QString reason = store.errorString();
        store.revert();
        // The rate in use is the stored one, as it was before.
        line.setBaudRate(store.read(keys::baudrate.key()));
        if (opened) line.switchPort(oldPort, oldDevice);
        return {OkOutcome::SaveFailed, {texts::saveFailed(reason), texts::title(), Message::Exclamation}, {}};
    }
    const bool autostart = live.autostart == 1;
    holder.discard();
    // Written again while on, so it starts this program as it runs now;
    // removed only when switched off, never someone else's by the way.
    if ((autostart || wasAutostart) && !setAutostart(autostart, launchCommand(store.fileName())))
        return {OkOutcome::Saved,
                {QCoreApplication::translate("klaxor::SettingsDialog", "The login start entry %1 could not be written.")
                     .arg(autostartPath()),
                 texts::title(), Message::Exclamation},
                {}};
    return {};
}

}  // namespace klaxor
