#include "said.h"

#include <QCoreApplication>
#include <array>

namespace klaxor {

namespace {

using K = SaidText::Kind;

constexpr std::array kTexts{
    SaidText{Said::CallRecieved, K::Log, QT_TRANSLATE_NOOP("klaxor", "Call recieved"), 21},
    SaidText{Said::Installed, K::Log, QT_TRANSLATE_NOOP("klaxor", "Klaxor installed"), 12},
    SaidText{Said::Tested, K::Log, QT_TRANSLATE_NOOP("klaxor", "Klaxor tested"), 16},
    SaidText{Said::PagingOut, K::Log, QT_TRANSLATE_NOOP("klaxor", "Klaxor paging out"), 7},
    SaidText{Said::HangingUpLog, K::Log, QT_TRANSLATE_NOOP("klaxor", "Klaxor hanging up"), 6},
    SaidText{Said::NotPagedNoNumber, K::Log, QT_TRANSLATE_NOOP("klaxor", "not paged: no pager number set"), 2},
    SaidText{Said::SetupNotSent, K::Log, QT_TRANSLATE_NOOP("klaxor", "Modem set-up not sent (%1)"), 6},
    SaidText{Said::CallerIdOn, K::Log, QT_TRANSLATE_NOOP("klaxor", "Caller ID on (%1)"), 6},
    SaidText{Said::CallerIdUnsupported, K::Log, QT_TRANSLATE_NOOP("klaxor", "caller ID not supported"), 6},
    SaidText{Said::SetupFailedLog, K::Log, QT_TRANSLATE_NOOP("klaxor", "Modem set-up failed (%1)"), 6},
    SaidText{Said::NotACall, K::Log, QT_TRANSLATE_NOOP("klaxor", "Not a call (%1)"), 6},
    SaidText{Said::NotACallMessageOnly, K::Log, QT_TRANSLATE_NOOP("klaxor", "Not a call (message only)"), 6},
    SaidText{Said::Caller, K::Log, QT_TRANSLATE_NOOP("klaxor", "Caller %1"), 6},
    SaidText{Said::NotPaged, K::Log, QT_TRANSLATE_NOOP("klaxor", "Not paged (%1)"), 6},
    SaidText{Said::PageFailedLog, K::Log, QT_TRANSLATE_NOOP("klaxor", "Page failed (%1)"), 6},
    SaidText{Said::TestFailedLog, K::Log, QT_TRANSLATE_NOOP("klaxor", "Test failed (%1)"), 6},
    SaidText{Said::ModemLost, K::Log, QT_TRANSLATE_NOOP("klaxor", "Modem lost: %1"), 6},
    SaidText{Said::Listening, K::Log, QT_TRANSLATE_NOOP("klaxor", "Listening: %1"), 6},
    SaidText{Said::EventQueueFull, K::Log, QT_TRANSLATE_NOOP("klaxor", "Event queue full: %1 dropped"), 2},
    SaidText{Said::EventCommandsNotRun, K::Log, QT_TRANSLATE_NOOP("klaxor", "Event commands not run at exit: %1"), 2},
    SaidText{Said::EventCommandNotStarted, K::Log, QT_TRANSLATE_NOOP("klaxor", "Event command failed to start: %1: %2"),
             2},
    SaidText{Said::EventCommandKilled, K::Log, QT_TRANSLATE_N_NOOP("klaxor", "Event command killed after %1 seconds"),
             2},
    SaidText{Said::EventCommandCrashed, K::Log, QT_TRANSLATE_NOOP("klaxor", "Event command crashed"), 2},
    SaidText{Said::EventCommandExited, K::Log, QT_TRANSLATE_NOOP("klaxor", "Event command exited with status %1"), 2},
    SaidText{Said::HistoryNotWritten, K::Log, QT_TRANSLATE_NOOP("klaxor", "History %1 cannot be written: %2"), 2},
    SaidText{Said::PushQueueFull, K::Log, QT_TRANSLATE_NOOP("klaxor", "Push queue full: %1 dropped"), 2},
    SaidText{Said::PushesNotSent, K::Log, QT_TRANSLATE_NOOP("klaxor", "Pushes not sent at exit: %1"), 2},
    SaidText{Said::PushFailed, K::Log, QT_TRANSLATE_NOOP("klaxor", "Push to %1 failed: %2"), 2},
    SaidText{Said::PushTargetNotUnderstood, K::Log, QT_TRANSLATE_NOOP("klaxor", "Push target not understood (%1): %2"),
             2},
    SaidText{Said::PushCannotSend, K::Log, QT_TRANSLATE_NOOP("klaxor", "Push cannot send: %1"), 2},
    SaidText{Said::StoreExposed, K::Log,
             QT_TRANSLATE_NOOP("klaxor", "Warning: %1 holds a secret and others may read it (chmod 600 it)"), 2},
    SaidText{Said::HistoryMoved, K::Log, QT_TRANSLATE_NOOP("klaxor", "History moved from %1 to %2"), 2},
    SaidText{Said::HistoryLeft, K::Log, QT_TRANSLATE_NOOP("klaxor", "An older history stays in %1: %2 exists already"),
             2},
    SaidText{Said::HistoryNotMoved, K::Log, QT_TRANSLATE_NOOP("klaxor", "History %1 could not be moved to %2: %3"), 2},
    SaidText{Said::BaudRateNotTaken, K::Log,
             QT_TRANSLATE_NOOP("klaxor", "Baud rate %1 not taken: the port stays at 9600"), 6},
    SaidText{Said::SettingsNotWritable, K::Log,
             QT_TRANSLATE_NOOP("klaxor", "Settings %1 cannot be written: the keys it lacks take their defaults"), 6},
    SaidText{Said::HangUpNotConfirmed, K::Log, QT_TRANSLATE_NOOP("klaxor", "Hang-up not confirmed"), 6},
    SaidText{Said::ModemSilent, K::Log, QT_TRANSLATE_NOOP("klaxor", "No modem answers: %1"), 6},
    SaidText{Said::ModemAnswers, K::Log, QT_TRANSLATE_NOOP("klaxor", "Modem answers: %1"), 6},
    SaidText{Said::CallerIdStopped, K::Log,
             QT_TRANSLATE_NOOP("klaxor", "Caller ID stopped; sending its commands again"), 6},
    SaidText{Said::NoRegion, K::Log,
             QT_TRANSLATE_NOOP("klaxor", "Numbers compared as digits: no region known; set region (e.g. GB) in "
                                         "Set-up > Caller ID, or region=GB in the settings"),
             6},
    SaidText{Said::PhoneBookTooLarge, K::Log, QT_TRANSLATE_NOOP("klaxor", "Phone book %1 not read: larger than 5 MB"),
             6},
    SaidText{Said::PhoneBookNotRead, K::Log, QT_TRANSLATE_NOOP("klaxor", "Phone book %1 not read: %2"), 6},
    SaidText{Said::MqttNotStarted, K::Log, QT_TRANSLATE_NOOP("klaxor", "MQTT not started: %1"), 2},
    SaidText{Said::MqttCommandsOpen, K::Log,
             QT_TRANSLATE_NOOP(
                 "klaxor", "MQTT commands are on with neither credentials nor TLS: anyone on the broker can use them"),
             2},
    SaidText{Said::MqttConnected, K::Log, QT_TRANSLATE_NOOP("klaxor", "MQTT connected to %1"), 2},
    SaidText{Said::MqttLost, K::Log, QT_TRANSLATE_NOOP("klaxor", "MQTT broker lost (%1); trying again"), 2},
    SaidText{Said::MqttNotReached, K::Log, QT_TRANSLATE_NOOP("klaxor", "MQTT broker not reached (%1); trying again"),
             2},
    SaidText{Said::MqttRefused, K::Log, QT_TRANSLATE_NOOP("klaxor", "MQTT broker refused the connection: %1"), 2},
    SaidText{Said::MqttCommandIgnored, K::Log, QT_TRANSLATE_NOOP("klaxor", "MQTT command ignored (%1): %2"), 2},
    SaidText{Said::MqttTest, K::Log, QT_TRANSLATE_NOOP("klaxor", "Test from MQTT"), 2},
    SaidText{Said::MqttTestRefused, K::Log, QT_TRANSLATE_NOOP("klaxor", "Test from MQTT refused: %1"), 2},
    SaidText{Said::MqttSuspend, K::Log, QT_TRANSLATE_NOOP("klaxor", "Suspend from MQTT"), 2},
    SaidText{Said::MqttEnable, K::Log, QT_TRANSLATE_NOOP("klaxor", "Enable from MQTT"), 2},
    SaidText{Said::NotListeningCannotOpen, K::Both, QT_TRANSLATE_NOOP("klaxor", "Not listening: %1 cannot be opened."),
             6},
    SaidText{Said::NotListeningInUse, K::Both,
             QT_TRANSLATE_NOOP("klaxor", "Not listening: %1 is in use by process %2."), 6},
    SaidText{Said::NotListeningInUseBy, K::Both,
             QT_TRANSLATE_NOOP("klaxor", "Not listening: %1 is in use by %2 (process %3)."), 6},
    SaidText{Said::NotListeningClosed, K::Both, QT_TRANSLATE_NOOP("klaxor", "Not listening: %1 is closed."), 6},
    SaidText{Said::NotListeningLost, K::Status, QT_TRANSLATE_NOOP("klaxor", "Not listening: %1 was lost."), 0},
    SaidText{Said::NotListeningSilent, K::Status, QT_TRANSLATE_NOOP("klaxor", "Not listening: no modem answers on %1."),
             0},
    SaidText{Said::WaitingForCall, K::Status, QT_TRANSLATE_NOOP("klaxor", "Waiting for Call."), 0},
    SaidText{Said::WaitingForNext, K::Status, QT_TRANSLATE_NOOP("klaxor", "Waiting for next call."), 0},
    SaidText{Said::CallingIn, K::Status, QT_TRANSLATE_N_NOOP("klaxor", "Calling in.... %1 Seconds."), 0},
    SaidText{Said::AboutToPage, K::Status, QT_TRANSLATE_NOOP("klaxor", "About to Page...."), 0},
    SaidText{Said::HangingUp, K::Status, QT_TRANSLATE_NOOP("klaxor", "Hanging Up...."), 0},
    SaidText{Said::GraceEnds, K::Status, QT_TRANSLATE_N_NOOP("klaxor", "Grace Ends in.... %1 Seconds."), 0},
    SaidText{Said::Testing, K::Status, QT_TRANSLATE_NOOP("klaxor", "Testing...."), 0},
    SaidText{Said::Suspended, K::Status, QT_TRANSLATE_NOOP("klaxor", "Klaxor! Suspended!"), 0},
    SaidText{Said::Enabled, K::Status, QT_TRANSLATE_NOOP("klaxor", "Klaxor! enabled!"), 0},
    SaidText{Said::SetupFailed, K::Status, QT_TRANSLATE_NOOP("klaxor", "Modem set-up failed: %1."), 0},
    SaidText{Said::PageFailedRetrying, K::Status,
             QT_TRANSLATE_N_NOOP("klaxor", "Page failed: %1. Retrying in %2 Seconds."), 0},
    SaidText{Said::PageFailed, K::Status, QT_TRANSLATE_NOOP("klaxor", "Page failed: %1."), 0},
    SaidText{Said::TestFailed, K::Status, QT_TRANSLATE_NOOP("klaxor", "Test failed: %1."), 0},
    SaidText{Said::NoPagerNumber, K::Status, QT_TRANSLATE_NOOP("klaxor", "No pager number set: File > Set-up"), 0},
    SaidText{Said::NoReply, K::Reason, QT_TRANSLATE_NOOP("klaxor", "no reply"), 0},
    SaidText{Said::ModemLostReason, K::Reason, QT_TRANSLATE_NOOP("klaxor", "modem lost"), 0},
    SaidText{Said::ModemNotResponding, K::Reason, QT_TRANSLATE_NOOP("klaxor", "modem not responding"), 0},
    SaidText{Said::InvalidNumber, K::Reason, QT_TRANSLATE_NOOP("klaxor", "invalid number"), 0},
    SaidText{Said::PortChanged, K::Reason, QT_TRANSLATE_NOOP("klaxor", "port changed"), 0},
    SaidText{Said::PortClosed, K::Reason, QT_TRANSLATE_NOOP("klaxor", "port closed"), 0},
    SaidText{Said::RuleNoAt, K::Reason, QT_TRANSLATE_NOOP("klaxor", "does not start with AT"), 0},
    SaidText{Said::RuleNotPrintable, K::Reason, QT_TRANSLATE_NOOP("klaxor", "not printable"), 0},
    SaidText{Said::RuleSemicolon, K::Reason, QT_TRANSLATE_NOOP("klaxor", "holds ;"), 0},
    SaidText{Said::RuleNotAllowed, K::Reason, QT_TRANSLATE_NOOP("klaxor", "%1 not allowed"), 0},
    SaidText{Said::RuleNeverPageFor, K::Reason, QT_TRANSLATE_NOOP("klaxor", "Never page for"), 0},
    SaidText{Said::RulePageOnlyFor, K::Reason, QT_TRANSLATE_NOOP("klaxor", "Page only for"), 0},
    SaidText{Said::HistoryNoFolder, K::Reason, QT_TRANSLATE_NOOP("klaxor", "cannot make its folder"), 0},
    SaidText{Said::HistoryNoRotation, K::Reason, QT_TRANSLATE_NOOP("klaxor", "cannot rotate it"), 0},
    SaidText{Said::PushNoAnswer, K::Reason, QT_TRANSLATE_N_NOOP("klaxor", "no answer in %1 seconds"), 0},
    SaidText{Said::PushHttpStatus, K::Reason, QT_TRANSLATE_NOOP("klaxor", "HTTP %1"), 0},
    SaidText{Said::PushAfterTries, K::Reason, QT_TRANSLATE_NOOP("klaxor", "%1, after %2 tries"), 0},
    SaidText{Said::PushNoHost, K::Reason, QT_TRANSLATE_NOOP("klaxor", "no host"), 0},
    SaidText{Said::PushNotOneTopic, K::Reason, QT_TRANSLATE_NOOP("klaxor", "not one topic"), 0},
    SaidText{Said::PushNoAppToken, K::Reason, QT_TRANSLATE_NOOP("klaxor", "no application token"), 0},
    SaidText{Said::PushNoUserOrToken, K::Reason, QT_TRANSLATE_NOOP("klaxor", "no user key or no application token"), 0},
    SaidText{Said::PushUnknownScheme, K::Reason,
             QT_TRANSLATE_NOOP("klaxor", "not ntfy, ntfys, gotify, gotifys, pover, json or jsons"), 0},
    SaidText{Said::PushNoSuchPriority, K::Reason, QT_TRANSLATE_NOOP("klaxor", "no such priority"), 0},
    SaidText{Said::PushNotAUrl, K::Reason, QT_TRANSLATE_NOOP("klaxor", "not a URL"), 0},
    SaidText{Said::PushControlCharacter, K::Reason,
             QT_TRANSLATE_NOOP("klaxor", "a control character (CR, LF, ...) in a token, user or path"), 0},
    SaidText{Said::FromPhoneBook, K::Reason, QT_TRANSLATE_NOOP("klaxor", "%1 (phone book)"), 0},
    SaidText{Said::MqttNotAUrl, K::Reason,
             QT_TRANSLATE_NOOP("klaxor", "the broker is not an mqtt:// or mqtts:// address"), 0},
    SaidText{Said::PluginNotFound, K::Reason, QT_TRANSLATE_NOOP("klaxor", "%1 not found"), 0},
    SaidText{Said::MqttRetained, K::Reason, QT_TRANSLATE_NOOP("klaxor", "retained"), 0},
    SaidText{Said::MqttUnknown, K::Reason, QT_TRANSLATE_NOOP("klaxor", "unknown"), 0},
    SaidText{Said::MqttTestTooSoon, K::Reason, QT_TRANSLATE_NOOP("klaxor", "a test ran less than 5 minutes ago"), 0},
    SaidText{Said::MqttTooMany, K::Reason, QT_TRANSLATE_NOOP("klaxor", "too many at once"), 0},
    SaidText{Said::MqttCredentialsInUrl, K::Reason,
             QT_TRANSLATE_NOOP("klaxor", "the broker's address holds a user or password: set them as mqttuser and "
                                         "mqttpassword"),
             0},
    SaidText{Said::MqttNoConnack, K::Reason, QT_TRANSLATE_NOOP("klaxor", "no CONNACK within 10 s"), 0},
    SaidText{Said::MqttKeepAliveMissed, K::Reason, QT_TRANSLATE_NOOP("klaxor", "keep-alive missed"), 0},
    SaidText{Said::MqttOutboxFull, K::Log,
             QT_TRANSLATE_NOOP("klaxor", "MQTT events dropped while the broker was away: %1"), 2},
    SaidText{Said::PhoneBookFifo, K::Reason, QT_TRANSLATE_NOOP("klaxor", "a FIFO or socket, not a file"), 0},
    SaidText{Said::PhoneBookDirectory, K::Reason, QT_TRANSLATE_NOOP("klaxor", "a folder, not a file"), 0},
    SaidText{Said::PhoneBookDevice, K::Reason, QT_TRANSLATE_NOOP("klaxor", "a device, not a file"), 0},
    SaidText{Said::PhoneBookNotAFile, K::Reason, QT_TRANSLATE_NOOP("klaxor", "not a regular file"), 0},
    SaidText{Said::HistoryWrittenAgain, K::Log,
             QT_TRANSLATE_N_NOOP("klaxor", "History %1 written again: %2 lines lost"), 2},
    SaidText{Said::SettingNotUsed, K::Log, QT_TRANSLATE_NOOP("klaxor", "Setting %1=%2 not used: %3"), 2},
    SaidText{Said::PluginNotLoaded, K::Reason, QT_TRANSLATE_NOOP("klaxor", "%1 not loaded: %2"), 0},
    SaidText{Said::PluginWrongInterface, K::Reason, QT_TRANSLATE_NOOP("klaxor", "%1 is a plugin for %2, not %3"), 0},
    SaidText{Said::NumbersWithoutPlugin, K::Log,
             QT_TRANSLATE_NOOP("klaxor", "Numbers compared by digits and trunk prefix only (%1)"), 2},
    SaidText{Said::ModemReset, K::Log, QT_TRANSLATE_NOOP("klaxor", "Modem reset over USB: %1 (%2)"), 6},
    SaidText{Said::ModemResetFailed, K::Log, QT_TRANSLATE_NOOP("klaxor", "USB reset of %1 failed: %2"), 6},
    SaidText{Said::ModemResetSkipped, K::Log, QT_TRANSLATE_NOOP("klaxor", "No USB reset: %1 is no USB device"), 6},
    SaidText{Said::ModemPowerCycled, K::Log, QT_TRANSLATE_NOOP("klaxor", "Modem power-cycled (%1)"), 6},
    SaidText{Said::PowerCycleFailed, K::Log, QT_TRANSLATE_NOOP("klaxor", "Power-cycle command failed (%1)"), 6},
    SaidText{Said::PowerCycleNone, K::Log, QT_TRANSLATE_NOOP("klaxor", "No power-cycle command set"), 6},
    SaidText{Said::RecoveryGaveUp, K::Log, QT_TRANSLATE_NOOP("klaxor", "Modem recovery gave up"), 6},
    SaidText{Said::ModemFoundAgain, K::Log, QT_TRANSLATE_NOOP("klaxor", "Modem %1 found again as %2"), 6},
    SaidText{Said::ModemAmbiguous, K::Log,
             QT_TRANSLATE_NOOP("klaxor", "Modem %1 not found again: several ports fit; trying where it was"), 6},
    SaidText{Said::PowerCycleStatus, K::Reason, QT_TRANSLATE_NOOP("klaxor", "exit status %1"), 0},
    SaidText{Said::PowerCycleKilled, K::Reason, QT_TRANSLATE_N_NOOP("klaxor", "killed after %1 seconds"), 0},
    SaidText{Said::PowerCycleCrashed, K::Reason, QT_TRANSLATE_NOOP("klaxor", "crashed"), 0},
    SaidText{Said::PowerCycleNotStarted, K::Reason, QT_TRANSLATE_NOOP("klaxor", "%1 not started: %2"), 0},
    SaidText{Said::PowerCycleBusy, K::Reason, QT_TRANSLATE_NOOP("klaxor", "one is still running"), 0},
};

constexpr bool inOrder() {
    for (size_t i = 0; i < kTexts.size(); ++i)
        if (size_t(kTexts[i].id) != i) return false;
    return true;
}
static_assert(inOrder(), "the table is in Said order, one row each");

}  // namespace

std::span<const SaidText> saidTexts() { return kTexts; }

Phrase Phrase::translated(const char *context, const char *source, int n) {
    return {QString::fromUtf8(source), QCoreApplication::translate(context, source, nullptr, n)};
}

Phrase Phrase::padded(int spaces) const {
    const QString tail(spaces, QLatin1Char(' '));
    return {source_ + tail, shown_ + tail};
}

Phrase said(Said id, int n) { return Phrase::translated("klaxor", kTexts[size_t(id)].source, n); }

Phrase logLabel(Said id, const Phrase &text) { return text.padded(kTexts[size_t(id)].padding); }

}  // namespace klaxor
