#pragma once
// Every text the status line shows and the log writes, each once, with its
// placeholders (%1, %2, ...). Help explains each of them, and a test holds
// it to that: a text added here must be added there.

#include <QString>
#include <span>
#include <type_traits>

namespace klaxor {

// A text in English, as it was written, and as the user's language shows it:
// the history, the event command and the outlets for scripts take the
// English, the windows and the service's output the shown one.
class Phrase {
public:
    Phrase() = default;
    // A text with nothing to translate (a path, a modem's line): the same in both.
    Phrase(const QString &text) : source_(text), shown_(text) {}
    Phrase(QString source, QString shown) : source_(std::move(source)), shown_(std::move(shown)) {}
    // A text marked with QT_TRANSLATE_NOOP(context, ...), translated in context.
    static Phrase translated(const char *context, const char *source, int n = -1);

    const QString &source() const { return source_; }
    const QString &shown() const { return shown_; }
    operator QString() const { return shown_; }
    bool isEmpty() const { return source_.isEmpty(); }
    void clear() { *this = {}; }

    // QString::arg() on both; a Phrase argument gives each side its own.
    template <typename... A>
    Phrase arg(const A &...a) const {
        return {source_.arg(sourceOf(a)...), shown_.arg(shownOf(a)...)};
    }
    Phrase padded(int spaces) const;
    Phrase trimmed() const { return {source_.trimmed(), shown_.trimmed()}; }
    bool operator==(const Phrase &) const = default;
    // Against a plain text: as it converts, the shown one.
    bool operator==(const QString &text) const { return shown_ == text; }

private:
    template <typename T>
    static decltype(auto) sourceOf(const T &a) {
        if constexpr (std::is_same_v<T, Phrase>)
            return a.source_;
        else
            return (a);
    }
    template <typename T>
    static decltype(auto) shownOf(const T &a) {
        if constexpr (std::is_same_v<T, Phrase>)
            return a.shown_;
        else
            return (a);
    }
    QString source_;
    QString shown_;
};

enum class Said {
    // Log labels, with the trailing spaces the log has always had.
    CallReceived,  // its text keeps the old spelling, "Call recieved"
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
    CallSkipped,
    SkipRefused,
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
    MqttSkip,
    SipNotStarted,
    SipListening,
    SipRegistered,
    SipRegistrationFailed,
    SipAuthFailed,
    SipNotReached,
    SipNotForLine,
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
    Dialling,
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
    PushControlCharacter,
    FromPhoneBook,
    MqttNotAUrl,
    PluginNotFound,
    MqttRetained,
    MqttUnknown,
    MqttTestTooSoon,
    MqttTooMany,
    MqttCredentialsInUrl,
    MqttNoConnack,
    MqttKeepAliveMissed,
    MqttOutboxFull,
    PhoneBookFifo,
    PhoneBookDirectory,
    PhoneBookDevice,
    PhoneBookNotAFile,
    HistoryWrittenAgain,
    SettingNotUsed,
    PluginNotLoaded,
    PluginWrongInterface,
    NumbersWithoutPlugin,
    SipNoKeepAlive,
    // Calls from the network.
    CallMonitorLost,
    CallMonitorBack,
    NcidLost,
    NcidBack,
    NetworkCallsOff,
    NcidFeedOn,
    NcidFeedNotStarted,
    NcidClientDropped,
    NetRefused,
    NetClosed,
    NetNoAnswer,
    NetHostNotFound,
    NetNotHostPort,
    CallAnsweredElsewhere,
    // The recovery of a modem that stays silent.
    ModemReset,
    ModemResetFailed,
    ModemResetSkipped,
    ModemPowerCycled,
    PowerCycleFailed,
    PowerCycleNone,
    RecoveryGaveUp,
    ModemFoundAgain,
    ModemAmbiguous,
    PowerCycleStatus,
    PowerCycleKilled,
    PowerCycleCrashed,
    PowerCycleNotStarted,
    PowerCycleBusy,
    // A page that waits while its line is being brought back.
    ModemRecovering,
    PageWaitsForLine,
    PageWaitsLog,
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

// The text, placeholders left in for arg(). A text that shows a count takes
// it as n, for the plural forms of the languages that have them; the count
// still fills its placeholder through arg().
Phrase said(Said id, int n = -1);

// text (said(id) with its placeholders filled) as a log label: with id's
// trailing spaces.
Phrase logLabel(Said id, const Phrase &text);
inline Phrase logLabel(Said id) { return logLabel(id, said(id)); }

}  // namespace klaxor
