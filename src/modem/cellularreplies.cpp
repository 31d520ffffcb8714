#include "cellularreplies.h"

#include "modem/callerid.h"

#include <QList>
#include <algorithm>
#include <array>

namespace klaxor {

namespace {

struct Field {
    QByteArray text;
    bool quoted = false;
};

// The fields after "<prefix>:", split at commas outside quotes, quotes
// removed; nullopt for another line, or a quote left open.
std::optional<QList<Field>> fieldsOf(QByteArrayView line, QByteArrayView prefix) {
    if (!line.startsWith(prefix) || line.size() <= prefix.size() || line[prefix.size()] != ':') return std::nullopt;
    QList<Field> out{Field{}};
    bool quoted = false;
    for (const char c : line.sliced(prefix.size() + 1)) {
        if (c == '"') {
            quoted = !quoted;
            out.back().quoted = true;
        } else if (c == ',' && !quoted) {
            out.append(Field{});
        } else {
            out.back().text.append(c);
        }
    }
    if (quoted) return std::nullopt;
    for (Field &f : out)
        if (!f.quoted) f.text = f.text.trimmed();
    return out;
}

// A field that is a plain number.
std::optional<int> numberOf(const Field &f) {
    if (f.quoted || f.text.isEmpty() || f.text.size() > 6) return std::nullopt;
    if (!std::all_of(f.text.begin(), f.text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return f.text.toInt();
}

std::optional<Registration> registrationOf(int stat) {
    switch (stat) {
    case 0: return Registration::None;
    case 1:
    case 6:  // home, for SMS only
    case 9:  // home, CSFB not preferred
        return Registration::Home;
    case 2: return Registration::Searching;
    case 3: return Registration::Denied;
    case 4: return Registration::Unknown;
    case 5:
    case 7:   // roaming, for SMS only
    case 10:  // roaming, CSFB not preferred
        return Registration::Roaming;
    case 8: return Registration::None;  // emergency calls only: no service of ours
    default: return std::nullopt;
    }
}

int rank(Registration r) {
    switch (r) {
    case Registration::Home: return 5;
    case Registration::Roaming: return 4;
    case Registration::Searching: return 3;
    case Registration::Unknown: return 2;
    case Registration::Denied: return 1;
    case Registration::None: return 0;
    }
    return 0;
}

struct Meaning {
    int code;
    const char *text;
};

Phrase meaningIn(std::span<const Meaning> table, int code) {
    const auto it = std::find_if(table.begin(), table.end(), [code](const Meaning &m) { return m.code == code; });
    return it == table.end() ? Phrase() : Phrase::translated("CellularError", it->text);
}

}  // namespace

std::optional<SimState> parseSimState(QByteArrayView line) {
    const auto f = fieldsOf(line, "+CPIN");
    if (!f || f->size() != 1) return std::nullopt;
    const QByteArray code = f->front().text.trimmed();
    if (code == "READY") return SimState::Ready;
    if (code == "SIM PIN") return SimState::WantsPin;
    if (code == "SIM PUK") return SimState::WantsPuk;
    // PIN2 and PUK2 guard the SIM's own settings, not calls or messages.
    if (code == "SIM PIN2" || code == "SIM PUK2") return SimState::Ready;
    if (code.startsWith("PH-")) return SimState::LockedToo;
    return SimState::Other;
}

std::optional<RegistrationReport> parseRegistration(QByteArrayView line) {
    std::optional<QList<Field>> f;
    for (const char *name : {"+CREG", "+CGREG", "+CEREG", "+C5GREG"})
        if ((f = fieldsOf(line, name))) break;
    if (!f || f->isEmpty()) return std::nullopt;
    // The query's answer starts with the report setting, then the state;
    // a report the modem sends by itself starts with the state, and what
    // follows it (if anything) is quoted.
    const bool query = f->size() >= 2 && numberOf(f->at(1)).has_value();
    if (!query && f->size() >= 2 && !f->at(1).quoted) return std::nullopt;
    const qsizetype at = query ? 1 : 0;
    const auto stat = numberOf(f->at(at));
    if (!stat || (query && !numberOf(f->at(0)))) return std::nullopt;
    const auto state = registrationOf(*stat);
    if (!state) return std::nullopt;
    RegistrationReport report;
    report.state = *state;
    report.area = QString::fromLatin1(f->value(at + 1).text);
    report.cell = QString::fromLatin1(f->value(at + 2).text);
    return report;
}

Registration better(Registration a, Registration b) { return rank(a) >= rank(b) ? a : b; }

int Signal::bars() const {
    if (!known() || rssi < 2) return 0;
    if (rssi < 10) return 1;
    if (rssi < 15) return 2;
    if (rssi < 20) return 3;
    return 4;
}

std::optional<Signal> parseSignal(QByteArrayView line) {
    const auto f = fieldsOf(line, "+CSQ");
    if (!f || f->size() != 2) return std::nullopt;
    const auto rssi = numberOf(f->at(0));
    if (!rssi || !numberOf(f->at(1))) return std::nullopt;
    Signal s;
    s.rssi = *rssi <= 31 ? *rssi : 99;
    return s;
}

std::optional<CallStatus> parseCallStatus(QByteArrayView line) {
    const auto f = fieldsOf(line, "+CLCC");
    if (!f || f->size() < 5) return std::nullopt;
    std::array<int, 5> n{};
    for (int i = 0; i < 5; ++i) {
        const auto v = numberOf(f->at(i));
        if (!v) return std::nullopt;
        n[size_t(i)] = *v;
    }
    if (n[1] > 1) return std::nullopt;
    static constexpr CallStatus::State kStates[] = {
        CallStatus::State::Active,   CallStatus::State::Held,     CallStatus::State::Dialling,
        CallStatus::State::Alerting, CallStatus::State::Incoming, CallStatus::State::Waiting,
    };
    CallStatus s;
    s.id = n[0];
    s.outgoing = n[1] == 0;
    s.state = n[2] >= 0 && n[2] < 6 ? kStates[n[2]] : CallStatus::State::Other;
    s.voice = n[3] == 0;
    s.number = CallerId::cleanText(f->value(5).text, 32);
    return s;
}

std::optional<ConnectedLine> parseConnectedLine(QByteArrayView line) {
    const auto f = fieldsOf(line, "+COLP");
    if (!f) return std::nullopt;
    return ConnectedLine{CallerId::cleanText(f->at(0).text, 32), CallerId::cleanText(f->value(4).text)};
}

std::optional<int> parseSubmitReference(QByteArrayView line) {
    const auto f = fieldsOf(line, "+CMGS");
    if (!f) return std::nullopt;
    const auto mr = numberOf(f->at(0));
    if (!mr || *mr > 255) return std::nullopt;
    return mr;
}

Phrase cmeErrorMeaning(int code) {
    // TS 27.007, 9.2.
    static constexpr Meaning kTable[] = {
        {0, QT_TRANSLATE_NOOP("CellularError", "phone failure")},
        {3, QT_TRANSLATE_NOOP("CellularError", "operation not allowed")},
        {4, QT_TRANSLATE_NOOP("CellularError", "operation not supported")},
        {10, QT_TRANSLATE_NOOP("CellularError", "SIM not inserted")},
        {11, QT_TRANSLATE_NOOP("CellularError", "SIM PIN required")},
        {12, QT_TRANSLATE_NOOP("CellularError", "SIM PUK required")},
        {13, QT_TRANSLATE_NOOP("CellularError", "SIM failure")},
        {14, QT_TRANSLATE_NOOP("CellularError", "SIM busy")},
        {15, QT_TRANSLATE_NOOP("CellularError", "SIM wrong")},
        {16, QT_TRANSLATE_NOOP("CellularError", "incorrect password")},
        {30, QT_TRANSLATE_NOOP("CellularError", "no network service")},
        {31, QT_TRANSLATE_NOOP("CellularError", "network timeout")},
        {32, QT_TRANSLATE_NOOP("CellularError", "network not allowed, emergency calls only")},
        {100, QT_TRANSLATE_NOOP("CellularError", "unknown error")},
    };
    return meaningIn(kTable, code);
}

Phrase cmsErrorMeaning(int code) {
    // TS 27.005, 3.2.5; below 128 the network's own causes (TS 24.011, E.2).
    static constexpr Meaning kTable[] = {
        {1, QT_TRANSLATE_NOOP("CellularError", "unassigned number")},
        {8, QT_TRANSLATE_NOOP("CellularError", "barred by the operator")},
        {10, QT_TRANSLATE_NOOP("CellularError", "call barred")},
        {21, QT_TRANSLATE_NOOP("CellularError", "message rejected")},
        {27, QT_TRANSLATE_NOOP("CellularError", "destination out of service")},
        {28, QT_TRANSLATE_NOOP("CellularError", "unidentified subscriber")},
        {29, QT_TRANSLATE_NOOP("CellularError", "facility rejected")},
        {30, QT_TRANSLATE_NOOP("CellularError", "unknown subscriber")},
        {38, QT_TRANSLATE_NOOP("CellularError", "network out of order")},
        {41, QT_TRANSLATE_NOOP("CellularError", "temporary failure")},
        {42, QT_TRANSLATE_NOOP("CellularError", "network congested")},
        {50, QT_TRANSLATE_NOOP("CellularError", "facility not subscribed")},
        {300, QT_TRANSLATE_NOOP("CellularError", "phone failure")},
        {302, QT_TRANSLATE_NOOP("CellularError", "operation not allowed")},
        {303, QT_TRANSLATE_NOOP("CellularError", "operation not supported")},
        {304, QT_TRANSLATE_NOOP("CellularError", "invalid PDU mode parameter")},
        {310, QT_TRANSLATE_NOOP("CellularError", "SIM not inserted")},
        {311, QT_TRANSLATE_NOOP("CellularError", "SIM PIN required")},
        {313, QT_TRANSLATE_NOOP("CellularError", "SIM failure")},
        {314, QT_TRANSLATE_NOOP("CellularError", "SIM busy")},
        {316, QT_TRANSLATE_NOOP("CellularError", "SIM PUK required")},
        {322, QT_TRANSLATE_NOOP("CellularError", "memory full")},
        {330, QT_TRANSLATE_NOOP("CellularError", "message centre address unknown")},
        {331, QT_TRANSLATE_NOOP("CellularError", "no network service")},
        {332, QT_TRANSLATE_NOOP("CellularError", "network timeout")},
        {500, QT_TRANSLATE_NOOP("CellularError", "unknown error")},
    };
    return meaningIn(kTable, code);
}

}  // namespace klaxor
