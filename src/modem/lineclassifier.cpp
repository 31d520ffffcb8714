#include "lineclassifier.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace klaxor {

namespace {

using Code = ModemLine::Code;

struct Form {
    Code code;
    const char *word;
    char digit;  // '\0': no digit form
};

// The Hayes basic result codes, word and digit forms. Digit 1 (CONNECT),
// 5 and up are speeds and extensions that differ between makers; they are
// not judged here, so such a digit alone is taken for a call.
constexpr Form kForms[] = {
    {Code::Ok, "OK", '0'},       {Code::Connect, "CONNECT", '\0'},
    {Code::Ring, "RING", '2'},   {Code::NoCarrier, "NO CARRIER", '3'},
    {Code::Error, "ERROR", '4'}, {Code::NoDialtone, "NO DIALTONE", '6'},
    {Code::Busy, "BUSY", '7'},   {Code::NoAnswer, "NO ANSWER", '8'},
};

bool isUpperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// " 9600", " 33600/ARQ/V42BIS": a rate, then the protocols some modems add.
bool isSpeedReport(QByteArrayView rest) {
    if (rest.size() < 2 || rest[0] != ' ' || !isDigit(rest[1])) return false;
    qsizetype i = 1;
    while (i < rest.size() && isDigit(rest[i])) ++i;
    while (i < rest.size()) {
        if (rest[i] != '/') return false;
        const qsizetype start = ++i;
        while (i < rest.size() && (isUpperOrDigit(rest[i]) || rest[i] == '.')) ++i;
        if (i == start) return false;
    }
    return true;
}

// " A", " 1": the cadence a distinctive ring names.
bool isCadence(QByteArrayView rest) {
    return rest.size() >= 2 && rest[0] == ' ' &&
           std::all_of(rest.begin() + 1, rest.end(), [](char c) { return isUpperOrDigit(c); });
}

ModemLine judged(const Form &form, bool numeric) {
    const auto kind = form.code == Code::Ring ? ModemLine::Kind::Ring : ModemLine::Kind::Result;
    return {kind, form.code, numeric};
}

QByteArrayView withoutSpaces(QByteArrayView text) {
    while (!text.isEmpty() && text.front() == ' ') text = text.sliced(1);
    while (!text.isEmpty() && text.back() == ' ') text.chop(1);
    return text;
}

// "+CME ERROR: 16", "+CMS ERROR: 500"; a modem set to AT+CMEE=2 says it in
// words, which keep no number.
std::optional<ModemLine> numberedError(QByteArrayView line) {
    static constexpr std::pair<const char *, Code> kErrors[] = {{"+CME ERROR:", Code::CmeError},
                                                                {"+CMS ERROR:", Code::CmsError}};
    for (const auto &[prefix, code] : kErrors) {
        const QByteArrayView start(prefix);
        if (!line.startsWith(start)) continue;
        const QByteArrayView rest = withoutSpaces(line.sliced(start.size()));
        const bool number = !rest.isEmpty() && rest.size() <= 5 && std::all_of(rest.begin(), rest.end(), isDigit);
        return ModemLine{ModemLine::Kind::Result, code, false, number ? rest.toByteArray().toInt() : -1};
    }
    return std::nullopt;
}

// The name of a "+NAME: ..." or vendor "^NAME: ..." line, without its
// sign; empty for a line of another form.
QByteArrayView reportName(QByteArrayView line) {
    if (line.size() < 3 || (line[0] != '+' && line[0] != '^')) return {};
    qsizetype i = 1;
    while (i < line.size() && isUpperOrDigit(line[i])) ++i;
    if (i == 1 || i >= line.size() || line[i] != ':') return {};
    return line.sliced(1, i - 1);
}

// Reports of a call coming in (the caller's number and name, a call
// waiting): part of a call, as whatever is unknown.
bool isCallReport(QByteArrayView name) { return name == "CLIP" || name == "CCWA" || name == "CNAP"; }

// What some modules say when they start or their SIM comes up (SIMCom,
// Quectel): a modem reset is no call.
bool isStartReport(QByteArrayView line) {
    return line == "RDY" || line == "Call Ready" || line == "SMS Ready" || line == "PB DONE";
}

std::optional<ModemLine> cellularLine(QByteArrayView line) {
    if (auto error = numberedError(line)) return error;
    const QByteArrayView name = reportName(line);
    if (name == "CRING") return ModemLine{ModemLine::Kind::Ring, Code::Ring, false};
    if ((!name.isEmpty() && !isCallReport(name)) || isStartReport(line))
        return ModemLine{ModemLine::Kind::Info, Code::None, false};
    return std::nullopt;
}

}  // namespace

bool ModemLine::isFailure() const {
    return code == Code::NoCarrier || code == Code::NoDialtone || code == Code::Busy || code == Code::NoAnswer ||
           isRefusal();
}

bool ModemLine::isRefusal() const { return code == Code::Error || code == Code::CmeError || code == Code::CmsError; }

QString ModemLine::word() const {
    if (code == Code::CmeError || code == Code::CmsError) {
        const QString prefix = code == Code::CmeError ? QStringLiteral("+CME ERROR") : QStringLiteral("+CMS ERROR");
        return error < 0 ? prefix : prefix + QStringLiteral(": ") + QString::number(error);
    }
    for (const Form &f : kForms)
        if (f.code == code) return QString::fromLatin1(f.word);
    return {};
}

ModemLine classifyLine(QByteArrayView line, Personality personality) {
    if (line.isEmpty()) return {ModemLine::Kind::Empty, Code::None, false};
    // Exact and case-sensitive: a modem sends its codes in capitals, and
    // anything near one is no reply of its.
    for (const Form &f : kForms) {
        if (line.size() == 1 && f.digit != '\0' && line[0] == f.digit) return judged(f, true);
        const QByteArrayView word(f.word);
        if (!line.startsWith(word)) continue;
        const QByteArrayView rest = line.sliced(word.size());
        if (rest.isEmpty() || (f.code == Code::Connect && isSpeedReport(rest)) ||
            (f.code == Code::Ring && isCadence(rest)))
            return judged(f, false);
    }
    if (personality == Personality::Cellular)
        if (auto cellular = cellularLine(line)) return *cellular;
    return {};
}

}  // namespace klaxor
