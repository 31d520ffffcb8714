#pragma once
// Every text the status line shows and the log writes, each once, with its
// placeholders (%1, %2, ...). Help explains each of them, and a test holds
// it to that: a text added here must be added there.

#include <QString>
#include <span>

namespace klaxor {

enum class Said {
    // Log labels, with the trailing spaces the log has always had.
    CallRecieved,
    Installed,
    Tested,
    PagingOut,
    HangingUpLog,
    NotPagedNoNumber,
    SetupNotSent,
    CallerIdOn,
    CallerIdUnsupported,
    SetupFailedLog,
    NotACall,
    NotACallMessageOnly,
    Caller,
    NotPaged,
    PageFailedLog,
    TestFailedLog,
    ModemLost,
    Listening,
    EventQueueFull,
    EventCommandsNotRun,
    EventCommandNotStarted,
    EventCommandKilled,
    EventCommandCrashed,
    EventCommandExited,
    HistoryNotWritten,
    PushQueueFull,
    PushesNotSent,
    PushFailed,
    PushTargetNotUnderstood,
    PushCannotSend,
    StoreExposed,
    HistoryMoved,
    HistoryLeft,
    HistoryNotMoved,
    BaudRateNotTaken,
    SettingsNotWritable,
    HangUpNotConfirmed,
    ModemSilent,
    ModemAnswers,
    CallerIdStopped,
    NoRegion,
    PhoneBookTooLarge,
    PhoneBookNotRead,
    MqttNotStarted,
    MqttCommandsOpen,
    MqttConnected,
    MqttLost,
    MqttNotReached,
    MqttRefused,
    MqttCommandIgnored,
    MqttTest,
    MqttTestRefused,
    MqttSuspend,
    MqttEnable,
    // Both the status and the log.
    NotListeningCannotOpen,
    NotListeningInUse,
    NotListeningInUseBy,
    NotListeningClosed,
    // The status line.
    NotListeningLost,
    NotListeningSilent,
    WaitingForCall,
    WaitingForNext,
    CallingIn,
    AboutToPage,
    HangingUp,
    GraceEnds,
    Testing,
    Suspended,
    Enabled,
    SetupFailed,
    PageFailedRetrying,
    PageFailed,
    TestFailed,
    NoPagerNumber,
    // Reasons and rules, put into the texts above.
    NoReply,
    ModemLostReason,
    ModemNotResponding,
    InvalidNumber,
    PortChanged,
    PortClosed,
    RuleNoAt,
    RuleNotPrintable,
    RuleSemicolon,
    RuleNotAllowed,
    RuleNeverPageFor,
    RulePageOnlyFor,
    HistoryNoFolder,
    HistoryNoRotation,
    PushNoAnswer,
    PushHttpStatus,
    PushAfterTries,
    PushNoHost,
    PushNotOneTopic,
    PushNoAppToken,
    PushNoUserOrToken,
    PushUnknownScheme,
    PushNoSuchPriority,
    PushNotAUrl,
    FromPhoneBook,
    MqttNotAUrl,
    MqttNotFound,
    MqttRetained,
    MqttUnknown,
    MqttTestTooSoon,
    MqttTooMany,
};

struct SaidText {
    enum Kind { Log, Both, Status, Reason };
    Said id;
    Kind kind;
    const char *source;  // untranslated, with its placeholders
    int padding;         // trailing spaces of a log label
};

// In Said order.
std::span<const SaidText> saidTexts();

// The translated text, placeholders left in for arg().
QString said(Said id);

// text (said(id) with its placeholders filled) as a log label: with id's
// trailing spaces.
QString logLabel(Said id, const QString &text);
inline QString logLabel(Said id) { return logLabel(id, said(id)); }

}  // namespace klaxor
