#pragma once
// What the settings dialog's keys and buttons do, kept apart from its
// widgets: the key filter and OK.

#include "core/messages.h"

#include <QString>
#include <optional>

namespace klaxor {

struct LiveSettings;
class LiveSettingsHolder;
class MSComm;

// The six text boxes of the dialog.
enum class SetupField { Callout, Page, Grace, Number, Transnum, Hangup };

QString fieldCaption(SetupField field);
// The message for a refused typed character, or nothing if it is accepted.
std::optional<Message> filterKey(SetupField field, int code);

struct OkOutcome {
    enum Result { Saved, EmptyField, PortRefused, RateRefused } result = Saved;
    Message message;  // what to show when not saved
    std::optional<SetupField> field;  // the empty box, for EmptyField
};

// Applies port and speed to the component, then saves and discards the
// record. On anything but Saved the dialog stays open with its edits.
OkOutcome setupOk(LiveSettingsHolder &holder, MSComm &comm);

namespace texts {
extern const QString onlyNumbers;
extern const QString onlyNumbersNoZero;
extern const QString portRefused;
extern const QString rateRefused;
}  // namespace texts

}  // namespace klaxor
