#pragma once
// What the settings dialog's keys and buttons do, kept apart from its
// widgets: the key filter and OK.

#include "core/messages.h"

#include <QString>
#include <array>
#include <optional>

namespace klaxor {

struct LiveSettings;
class LiveSettingsHolder;
class ModemPort;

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

struct OkOutcome {
    enum Result { Saved, EmptyField, PortRefused, RateRefused, InitRefused } result = Saved;
    Message message;                  // what to show when not saved, or a warning when saved
    std::optional<SetupField> field;  // the empty box, for EmptyField
};

// Applies port and speed to the component, then saves and discards the
// record. On anything but Saved the dialog stays open with its edits.
OkOutcome setupOk(LiveSettingsHolder &holder, ModemPort &port);

namespace texts {
QString onlyNumbers();
QString onlyNumbersNoZero();
QString portRefused();
QString rateRefused();
}  // namespace texts

}  // namespace klaxor
