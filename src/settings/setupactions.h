#pragma once
// What the settings dialog's keys and buttons do, kept apart from its
// widgets: the key filter, the Device list and OK.

#include "core/messages.h"
#include "modem/serialdevices.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace klaxor {

struct LiveSettings;
class LiveSettingsHolder;

// What OK asks of the modem line; the engine answers, through the channel
// that owns the port.
class LineControl {
public:
    virtual ~LineControl() = default;
    virtual int portNumber() const = 0;
    virtual QString devicePath() const = 0;
    // The device the mapping gives port n.
    virtual QString mappedDevice(int port) const = 0;
    // Closes the port in use and opens port on device; false: refused,
    // the old port chosen again.
    virtual bool switchPort(int port, const QString &device) = 0;
    // The bare rate text, such as "1200"; false: refused.
    virtual bool setBaudRate(const QString &rate) = 0;
};

// The six text boxes of the dialog, in their order on screen.
enum class SetupField { Callout, Page, Grace, Number, Transnum, Hangup };
inline constexpr std::array<SetupField, 6> kSetupFields{SetupField::Callout, SetupField::Page,     SetupField::Grace,
                                                        SetupField::Number,  SetupField::Transnum, SetupField::Hangup};

// The box's caption, as its frame and the messages name it.
QString fieldCaption(SetupField field);
// The member of the record that the box edits.
QString &fieldText(LiveSettings &live, SetupField field);
// The message for text that would reach the box, typed or by any other
// route, or nothing if it may: after is the box's text as it would then
// read. Text with one refused character is refused whole.
std::optional<Message> filterText(SetupField field, QStringView text, QStringView after);

// An entry of the Device list: the path it puts in the record.
struct DeviceChoice {
    QString path;        // the stable name where the device has one
    QString systemPath;  // the device's own
    QString label;
    bool operator==(const DeviceChoice &) const = default;
};
// The list's entries for the devices present, in order of their paths
// (ttyS2 before ttyS10); "Other..." follows them in the dialog.
QList<DeviceChoice> deviceChoices(const QList<SerialDevice> &present);
// The entry that stands for device, by either of its names or by what a
// link resolves to; -1 for none ("Other...").
int deviceChoiceIndex(const QList<DeviceChoice> &choices, const QString &device);

struct OkOutcome {
    enum Result { Saved, EmptyField, OutOfRange, PortRefused, RateRefused, InitRefused, SaveFailed } result = Saved;
    Message message;                  // what to show when not saved, or a warning when saved
    std::optional<SetupField> field;  // the box to correct, for EmptyField and OutOfRange
};

// OK closes the port and opens another: the chosen port or its device
// differs from the one in use.
bool portChanges(const LiveSettings &live, const LineControl &line);
// Applies port, device and speed to the line, then saves and
// discards the record; the device goes into the store only once the port
// has opened on it. On anything but Saved the dialog stays open with its
// edits; a store that cannot be saved leaves the port, its rate and the
// store as they were.
OkOutcome setupOk(LiveSettingsHolder &holder, LineControl &line);

namespace texts {
QString onlyNumbers();
QString onlyNumbersNoZero();
QString portRefused();
QString rateRefused();
QString saveFailed(const QString &problem);
QString otherDevice();
}  // namespace texts

}  // namespace klaxor
