#pragma once
// What the line keys say, read in one place: whether the modem is cellular,
// which line pages go out on and which takes a page the first failed, and
// how a text page is written.

#include <QByteArray>
#include <QString>
#include <optional>

namespace klaxor {

class SettingsStore;

// "cellular": found out at the modem's set-up, or said.
enum class CellularMode { Auto, No, Yes };
// "auto", "0", "1"; nullopt for anything else (read as Auto).
std::optional<CellularMode> cellularModeOf(const QString &text);

enum class LineKind { Modem, Sip, Sms };
// "modem", "sip", "sms", any case; nullopt for anything else.
std::optional<LineKind> lineKindOf(const QString &text);
QString lineKindWord(LineKind kind);

struct LineChoice {
    CellularMode cellular = CellularMode::Auto;
    QByteArray simPin;  // empty: none
    LineKind pageLine = LineKind::Modem;
    std::optional<LineKind> fallbackLine;  // never the page line itself
    // A text page: its number ("number" when "smsnumber" is empty), its
    // template (empty: the program's own) and the most parts it may take.
    QString smsNumber, smsTemplate;
    int smsParts = 3;

    static LineChoice fromStore(const SettingsStore &store);
};

}  // namespace klaxor
